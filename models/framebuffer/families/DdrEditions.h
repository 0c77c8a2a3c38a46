// The DDR editions on the frame-buffer skeleton (families 802, 805, 810, 821
// and 842; namespace ddr), whose every edition has the DDR frame buffer (the
// uncooled ones carry "DDR" in their short names): the edition values every
// one of their cameras shares, one sensor generation (12-bit ADC, gain 0 to
// 600 with the default 0, offset 0 to 300 with the default 15), the same
// exposure and bandwidth ranges, white balance 55 / 75 in the colour editions,
// the same controls, a guide port on every edition, and the same board
// (thermometer, on/off heater, cooler drive, USB 3 controller, FPGA frame
// marks, the DDR frame buffer). A family's common record starts from it and
// sets what it leaves unset (geometry, electrons per ADU, reference gains,
// line length); the completeness check fails the build for a value left unset.
//
// Header only and free of library dependencies.
#ifndef EKR_DDREDITIONS_H
#define EKR_DDREDITIONS_H

#include "common/CameraRecord.h"
#include "common/EditionBases.h"
#include "common/EditionOf.h"

namespace ddr {

inline constexpr CameraRecord kEditionBase = [] {
    CameraRecord e = kGain600EditionBase; // RGGB kept by the mono editions as well
    e.bST4Port = true;
    e.bFrameBuffer = true;
    e.iGainDefault = 0;
    e.iOffsetMax = 300;
    e.iOffsetDefault = 15;
    e.iWBRDefault = 55;
    e.iWBBDefault = 75;
    e.iOffsetLowGain = 2;
    e.iOffsetUnityGain = 5;
    e.iOffsetHighGain = 15;
    return e;
}();

// Where the editions of a family differ beyond EditionOf's traits (cooled and
// uncooled editions of one sensor): electrons per ADU and the medium and high
// reference gains.
struct EditionReference {
    float fElecPerADU = static_cast<float>(kUnsetReal);
    int iUnityGain = kUnset;
    int iHighGain = kUnset;
};

// The edition of `common` with the traits of t and the reference values of r.
constexpr CameraRecord EditionWith(const CameraRecord& common, const EditionTraits& t, const EditionReference& r)
{
    CameraRecord e = EditionOf(common, t);
    e.fElecPerADU = r.fElecPerADU;
    e.iUnityGain = r.iUnityGain;
    e.iHighGain = r.iHighGain;
    return e;
}

} // namespace ddr

#endif // EKR_DDREDITIONS_H

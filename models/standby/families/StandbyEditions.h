// The edition values every camera on the standby skeleton shares (namespace
// standby). Its cameras are the frame-buffer skeleton's standard edition
// (framebuffer/families/StandardEditions.h: same controls, exposure, offset
// and bandwidth ranges, USB 3 controller with FPGA frame marks) with a 16-bit
// ADC, gain to 70 dB, the second kind of anti-dew heater and the cooler driven
// through the FPGA's power register. A family's common record starts from it
// and sets what it leaves unset (geometry, electrons per ADU, defaults,
// reference gains, line length).
//
// Header only and free of library dependencies.
#ifndef EKR_STANDBYEDITIONS_H
#define EKR_STANDBYEDITIONS_H

#include "common/CameraRecord.h"
#include "framebuffer/families/StandardEditions.h"

namespace standby {

inline constexpr CameraRecord kEditionBase = [] {
    CameraRecord e = standard::kEditionBase;
    e.iBitDepth = 16;
    e.iGainMax = 700;
    e.iAutoGainMax = 350;
    e.iOffsetDefault = 1;
    e.iHeaterType = 2;
    e.bCtrlAntiDewHeater = true;
    e.eCoolerDrive = RecordCoolerDrive::FpgaRegister;
    return e;
}();

} // namespace standby

#endif // EKR_STANDBYEDITIONS_H

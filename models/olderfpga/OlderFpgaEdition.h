// The class of one older-FPGA edition: the skeleton (or a family's own
// specialisation of it) over the edition's base, built from the family and
// edition records. One line declares the class, checks it against its record
// and the product table, and registers it:
//
//     EKR_OLDERFPGA_EDITION(CCameraS813MC_C, family813::kFamily, family813::kMC_C)
//
// The cooled layer is the base of the editions whose record says they are
// cooled, CCameraBase of the others.
#ifndef EKR_OLDERFPGAEDITION_H
#define EKR_OLDERFPGAEDITION_H

#include <type_traits>

#include "CameraCool.h"
#include "common/EditionClass.h"
#include "olderfpga/OlderFpgaCamera.h"

extern template class COlderFpgaCamera<CCameraCool>;

template <const CameraRecord& E>
using OlderFpgaEditionBase = std::conditional_t<E.bCooled, CCameraCool, CCameraBase>;

template <const OlderFpgaFamily& F, const CameraRecord& E, template <class> class TCamera = COlderFpgaCamera>
class COlderFpgaEdition : public TCamera<OlderFpgaEditionBase<E>> {
    static_assert(CheckOlderFpgaFamily(F));
    static_assert(CheckCameraRecord(E));

public:
    COlderFpgaEdition() : TCamera<OlderFpgaEditionBase<E>>(F, E) {}
};

// Declares, checks and registers one edition class of the skeleton; a family
// with code of its own names its family template last.
#define EKR_OLDERFPGA_EDITION(CLASS, FAMILY, RECORD, ...)                                                    \
    class CLASS : public COlderFpgaEdition<FAMILY, RECORD __VA_OPT__(, ) __VA_ARGS__> {};                    \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_OLDERFPGAEDITION_H

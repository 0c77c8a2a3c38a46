// The class of one large-sensor edition: the skeleton (or a family's own
// specialisation of it) over the edition's base, built from the family and
// edition records. One line declares the class, checks it against its record
// and the product table, and registers it:
//
//     EKR_LARGESENSOR_EDITION(CCameraS843MC_Pro, family843::kFamily, family843::kMC_Pro)
//
// The cooled layer is the base of the editions whose record says they are
// cooled, CCameraBase of the others.
#ifndef EKR_LARGESENSOREDITION_H
#define EKR_LARGESENSOREDITION_H

#include <type_traits>

#include "CameraCool.h"
#include "common/EditionClass.h"
#include "largesensor/LargeSensorCamera.h"

extern template class CLargeSensorCamera<CCameraCool>;

template <const CameraRecord& E>
using LargeSensorEditionBase = std::conditional_t<E.bCooled, CCameraCool, CCameraBase>;

template <const LargeSensorFamily& F, const CameraRecord& E, template <class> class TCamera = CLargeSensorCamera>
class CLargeSensorEdition : public TCamera<LargeSensorEditionBase<E>> {
    static_assert(CheckLargeSensorFamily(F));
    static_assert(CheckCameraRecord(E));

public:
    CLargeSensorEdition() : TCamera<LargeSensorEditionBase<E>>(F, E) {}
};

// Declares, checks and registers one edition class of the skeleton; a family
// with code of its own names its family template last.
#define EKR_LARGESENSOR_EDITION(CLASS, FAMILY, RECORD, ...)                                                    \
    class CLASS : public CLargeSensorEdition<FAMILY, RECORD __VA_OPT__(, ) __VA_ARGS__> {};                    \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_LARGESENSOREDITION_H

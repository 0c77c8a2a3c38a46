// The class of one edition of the standby skeleton: the skeleton (or a
// family's own specialisation of it) over the edition's base, built from the
// family and edition records. One line declares the class, checks it against
// its records and the product table, and registers it:
//
//     EKR_STANDBY_EDITION(CCameraS824MC_Pro, family824::kFamily, family824::kMC_Pro)
//
// The cooled layer is the base of the editions whose record says they are
// cooled, CCameraBase of the others.
#ifndef EKR_STANDBYEDITION_H
#define EKR_STANDBYEDITION_H

#include <type_traits>

#include "CameraCool.h"
#include "common/EditionClass.h"
#include "standby/StandbyCamera.h"

extern template class CStandbyCamera<CCameraBase>;
extern template class CStandbyCamera<CCameraCool>;

template <const CameraRecord& E>
using StandbyEditionBase = std::conditional_t<E.bCooled, CCameraCool, CCameraBase>;

template <const StandbyFamily& F, const CameraRecord& E, template <class> class TCamera = CStandbyCamera>
class CStandbyEdition : public TCamera<StandbyEditionBase<E>> {
    static_assert(CheckStandbyFamily(F));
    static_assert(CheckCameraRecord(E));

public:
    CStandbyEdition() : TCamera<StandbyEditionBase<E>>(F, E) {}
};

// Declares, checks and registers one edition class of the skeleton; a family
// with code of its own names its family template last.
#define EKR_STANDBY_EDITION(CLASS, FAMILY, RECORD, ...)                                                        \
    class CLASS : public CStandbyEdition<FAMILY, RECORD __VA_OPT__(, ) __VA_ARGS__> {};                        \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_STANDBYEDITION_H

// The class of one small-sensor edition: the skeleton (or a family's own
// specialisation of it) over the edition's base, built from the family and
// edition records. One line declares the class, checks it against its
// records and the product table, and registers it:
//
//     EKR_SMALLSENSOR_EDITION(CCameraS838MC, family838::kFamily, family838::kMC)
//     EKR_SMALLSENSOR_EDITION(CCameraS838MM_Mini, family838::kFamily, family838::kMM_Mini, CCamera838Mini)
//
// The cooled layer is the base of the editions whose record says they are
// cooled, CCameraBase of the others.
#ifndef EKR_SMALLSENSOREDITION_H
#define EKR_SMALLSENSOREDITION_H

#include <type_traits>

#include "CameraCool.h"
#include "common/EditionClass.h"
#include "smallsensor/SmallSensorCamera.h"

extern template class CSmallSensorCamera<CCameraCool>;

template <const CameraRecord& E>
using SmallSensorEditionBase = std::conditional_t<E.bCooled, CCameraCool, CCameraBase>;

template <const SmallSensorFamily& F, const CameraRecord& E, template <class> class TCamera = CSmallSensorCamera>
class CSmallSensorEdition : public TCamera<SmallSensorEditionBase<E>> {
    static_assert(CheckSmallSensorFamily(F));
    static_assert(CheckCameraRecord(E));

public:
    CSmallSensorEdition() : TCamera<SmallSensorEditionBase<E>>(F, E) {}
};

// Declares, checks and registers one edition class of the layer; a family
// with code of its own names its family template last.
#define EKR_SMALLSENSOR_EDITION(CLASS, FAMILY, RECORD, ...)                                                    \
    class CLASS : public CSmallSensorEdition<FAMILY, RECORD __VA_OPT__(, ) __VA_ARGS__> {};                    \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_SMALLSENSOREDITION_H

// The class of one camera-register edition: the skeleton over the edition's
// base, built from the family and edition records. One line declares the
// class, checks it against its record and the product table, and registers
// it:
//
//     EKR_CAMREG_EDITION(CCameraS853MM_Pro, family853::kFamily, family853::kMM_Pro)
//
// The cooled layer is the base of the editions whose record says they are
// cooled, CCameraBase of the others.
#ifndef EKR_CAMREGEDITION_H
#define EKR_CAMREGEDITION_H

#include <type_traits>

#include "CameraCool.h"
#include "camreg/CamRegCamera.h"
#include "common/EditionClass.h"

extern template class CCamRegCamera<CCameraBase>;
extern template class CCamRegCamera<CCameraCool>;

template <const CamRegFamily& F, const CameraRecord& E>
class CCamRegEdition : public CCamRegCamera<std::conditional_t<E.bCooled, CCameraCool, CCameraBase>> {
    static_assert(CheckCamRegFamily(F));

public:
    CCamRegEdition() : CCamRegCamera<std::conditional_t<E.bCooled, CCameraCool, CCameraBase>>(F, E) {}
};

// Declares, checks and registers one edition class of the skeleton.
#define EKR_CAMREG_EDITION(CLASS, FAMILY, RECORD)                                                              \
    class CLASS : public CCamRegEdition<FAMILY, RECORD> {};                                                    \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_CAMREGEDITION_H

// The class of one analog-front-end edition: the skeleton over the edition's
// base, built from the family and edition records. One line declares the
// class, checks it against its record and the product table, and registers
// it:
//
//     EKR_FRONTEND_EDITION(CCameraS833MM, family833::kFamily, family833::kMM)
#ifndef EKR_FRONTENDEDITION_H
#define EKR_FRONTENDEDITION_H

#include <type_traits>

#include "CameraCool.h"
#include "common/EditionClass.h"
#include "frontend/FrontEndCamera.h"

extern template class CFrontEndCamera<CCameraBase>;
extern template class CFrontEndCamera<CCameraCool>;

template <const FrontEndFamily& F, const CameraRecord& E>
class CFrontEndEdition : public CFrontEndCamera<std::conditional_t<E.bCooled, CCameraCool, CCameraBase>> {
    static_assert(CheckFrontEndFamily(F));

public:
    CFrontEndEdition() : CFrontEndCamera<std::conditional_t<E.bCooled, CCameraCool, CCameraBase>>(F, E) {}
};

// Declares, checks and registers one edition class of the skeleton.
#define EKR_FRONTEND_EDITION(CLASS, FAMILY, RECORD)                                                            \
    class CLASS : public CFrontEndEdition<FAMILY, RECORD> {};                                                  \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_FRONTENDEDITION_H

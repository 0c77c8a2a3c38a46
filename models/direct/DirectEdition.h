// The class of one direct-register edition: the skeleton over the plain base,
// built from the family and edition records. One line declares the class,
// checks it against its record and the product table, and registers it:
//
//     EKR_DIRECT_EDITION(CCameraS818MM_Mini, family818::kFamily, family818::kMM_Mini)
#ifndef EKR_DIRECTEDITION_H
#define EKR_DIRECTEDITION_H

#include "common/EditionClass.h"
#include "direct/DirectCamera.h"

extern template class CDirectCamera<CCameraBase>;

template <const DirectFamily& F, const CameraRecord& E>
class CDirectEdition : public CDirectCamera<CCameraBase> {
    static_assert(CheckDirectFamily(F));
    static_assert(!E.bCooled, "the direct-register cameras have no cooler");

public:
    CDirectEdition() : CDirectCamera<CCameraBase>(F, E) {}
};

// Declares, checks and registers one edition class of the skeleton.
#define EKR_DIRECT_EDITION(CLASS, FAMILY, RECORD)                                                              \
    class CLASS : public CDirectEdition<FAMILY, RECORD> {};                                                    \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_DIRECTEDITION_H

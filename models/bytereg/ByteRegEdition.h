// The class of one byte-register edition: the skeleton over the edition's
// base, built from the family and edition records. One line declares the
// class, checks it against its record and the product table, and registers
// it:
//
//     EKR_BYTEREG_EDITION(CCameraS822MM, family822::kFamily, family822::kMM)
#ifndef EKR_BYTEREGEDITION_H
#define EKR_BYTEREGEDITION_H

#include <type_traits>

#include "CameraCool.h"
#include "bytereg/ByteRegCamera.h"
#include "common/EditionClass.h"

extern template class CByteRegCamera<CCameraBase>;
extern template class CByteRegCamera<CCameraCool>;

template <const ByteRegFamily& F, const CameraRecord& E>
class CByteRegEdition : public CByteRegCamera<std::conditional_t<E.bCooled, CCameraCool, CCameraBase>> {
    static_assert(CheckByteRegFamily(F));

public:
    CByteRegEdition() : CByteRegCamera<std::conditional_t<E.bCooled, CCameraCool, CCameraBase>>(F, E) {}
};

// Declares, checks and registers one edition class of the skeleton.
#define EKR_BYTEREG_EDITION(CLASS, FAMILY, RECORD)                                                             \
    class CLASS : public CByteRegEdition<FAMILY, RECORD> {};                                                   \
    EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                    \
    EKR_REGISTER_CAMERA_CLASS(CLASS)

#endif // EKR_BYTEREGEDITION_H

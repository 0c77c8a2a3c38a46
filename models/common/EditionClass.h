// The compile-time checks every edition class passes, whatever its skeleton:
// its record is complete, names this class, and the product table has an
// entry for it (else the public interface could never create it).
#ifndef EKR_EDITIONCLASS_H
#define EKR_EDITIONCLASS_H

#include <type_traits>

#include "CameraCool.h"
#include "CameraFactory.h"
#include "ProductIds.h"
#include "common/CameraRecord.h"

// True when an entry of the product table names the class.
constexpr bool ClassInProductTable(const char* pszClass)
{
    for (const EKR_PID_ENTRY& entry : PID_cameras)
        if (RecordNamesEqual(entry.pszClass, pszClass))
            return true;
    return false;
}

// The base of an edition: the cooled layer for cooled records, CCameraBase
// for the others.
template <const CameraRecord& E>
using EditionBaseOf = std::conditional_t<E.bCooled, CCameraCool, CCameraBase>;

// The class of one edition: the skeleton template TCamera over the edition's
// base, built from the family record F and the edition record E.
template <template <class> class TCamera, const auto& F, const CameraRecord& E>
class CRecordEdition : public TCamera<EditionBaseOf<E>> {
    static_assert(CheckCameraRecord(E));

public:
    CRecordEdition() : TCamera<EditionBaseOf<E>>(F, E) {}
};

#define EKR_EDITION_CLASS_CHECKS(CLASS, RECORD)                                                                \
    static_assert(CheckCameraRecord(RECORD));                                                                  \
    static_assert(RecordNamesEqual((RECORD).pszClass, #CLASS), #CLASS ": the record names another class");    \
    static_assert(ClassInProductTable(#CLASS), #CLASS ": no entry of the product table names this class");

#endif // EKR_EDITIONCLASS_H

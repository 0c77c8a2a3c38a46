// The families on the byte-register skeleton, with their editions, for
// look-ups by class name (the simulator builds its simulated cameras from
// them). A new family adds its line to kByteRegFamilies. (Family 808, the
// byte-register sensor on the direct controller, keeps its own list,
// kDirect808Families in Family808Data.h.)
//
// Header only and free of library dependencies.
#ifndef EKR_BYTEREGFAMILIES_H
#define EKR_BYTEREGFAMILIES_H

#include "common/FamilyEditions.h"
#include "bytereg/families/Family815Data.h"
#include "bytereg/families/Family822Data.h"

using ByteRegFamilyEditions = FamilyEditions<ByteRegFamily>;

inline constexpr ByteRegFamilyEditions kByteRegFamilies[] = {
    EditionsOf(family822::kFamily, family822::kEditions),
    EditionsOf(family815::kFamily, family815::kEditions),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindByteRegEdition(const char* pszClass, const ByteRegFamily** ppFamily = nullptr)
{
    return FindEditionIn(kByteRegFamilies, pszClass, ppFamily);
}

#endif // EKR_BYTEREGFAMILIES_H

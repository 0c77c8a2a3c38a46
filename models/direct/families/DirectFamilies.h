// The families of the direct-register set, with their editions, for look-ups
// by class name (the simulator builds its simulated cameras from them). A new
// family adds its line.
//
// Header only and free of library dependencies.
#ifndef EKR_DIRECTFAMILIES_H
#define EKR_DIRECTFAMILIES_H

#include "common/FamilyEditions.h"
#include "direct/families/Family818Data.h"

using DirectFamilyEditions = FamilyEditions<DirectFamily>;

inline constexpr DirectFamilyEditions kDirectFamilies[] = {
    EditionsOf(family818::kFamily, family818::kEditions),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindDirectEdition(const char* pszClass, const DirectFamily** ppFamily = nullptr)
{
    return FindEditionIn(kDirectFamilies, pszClass, ppFamily);
}

#endif // EKR_DIRECTFAMILIES_H

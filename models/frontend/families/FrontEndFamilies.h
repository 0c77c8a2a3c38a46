// The families on the analog-front-end skeleton, with their editions, for
// look-ups by class name (the simulator builds its simulated cameras from
// them). A new family adds its line to kFrontEndFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_FRONTENDFAMILIES_H
#define EKR_FRONTENDFAMILIES_H

#include "common/FamilyEditions.h"
#include "frontend/families/Family833Data.h"

using FrontEndFamilyEditions = FamilyEditions<FrontEndFamily>;

inline constexpr FrontEndFamilyEditions kFrontEndFamilies[] = {
    EditionsOf(family833::kFamily, family833::kEditions),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindFrontEndEdition(const char* pszClass, const FrontEndFamily** ppFamily = nullptr)
{
    return FindEditionIn(kFrontEndFamilies, pszClass, ppFamily);
}

#endif // EKR_FRONTENDFAMILIES_H

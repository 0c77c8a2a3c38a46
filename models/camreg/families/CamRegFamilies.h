// The families on the camera-register skeleton, with their editions, for
// look-ups by class name (the simulator builds its simulated cameras from
// them). A new family adds its line to kCamRegFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_CAMREGFAMILIES_H
#define EKR_CAMREGFAMILIES_H

#include "common/FamilyEditions.h"
#include "camreg/families/Family853Data.h"

using CamRegFamilyEditions = FamilyEditions<CamRegFamily>;

inline constexpr CamRegFamilyEditions kCamRegFamilies[] = {
    EditionsOf(family853::kFamily, family853::kEditions),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindCamRegEdition(const char* pszClass, const CamRegFamily** ppFamily = nullptr)
{
    return FindEditionIn(kCamRegFamilies, pszClass, ppFamily);
}

#endif // EKR_CAMREGFAMILIES_H

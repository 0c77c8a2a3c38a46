// The families of the own-register set, with their editions, for look-ups by
// class name (the simulator builds its simulated cameras from them): those on
// the camera-register skeleton (kCamRegFamilies), those on the byte-register
// skeleton (kByteRegFamilies) and those on the analog-front-end skeleton
// (kFrontEndFamilies). A new family adds its line to
// the list of its skeleton.
//
// Header only and free of library dependencies.
#ifndef EKR_OWNREGISTERFAMILIES_H
#define EKR_OWNREGISTERFAMILIES_H

#include "common/FamilyEditions.h"
#include "bytereg/families/Family815Data.h"
#include "bytereg/families/Family822Data.h"
#include "frontend/families/Family833Data.h"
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

using ByteRegFamilyEditions = FamilyEditions<ByteRegFamily>;

inline constexpr ByteRegFamilyEditions kByteRegFamilies[] = {
    EditionsOf(family822::kFamily, family822::kEditions),
    EditionsOf(family815::kFamily, family815::kEditions),
};

inline const CameraRecord* FindByteRegEdition(const char* pszClass, const ByteRegFamily** ppFamily = nullptr)
{
    return FindEditionIn(kByteRegFamilies, pszClass, ppFamily);
}

using FrontEndFamilyEditions = FamilyEditions<FrontEndFamily>;

inline constexpr FrontEndFamilyEditions kFrontEndFamilies[] = {
    EditionsOf(family833::kFamily, family833::kEditions),
};

inline const CameraRecord* FindFrontEndEdition(const char* pszClass, const FrontEndFamily** ppFamily = nullptr)
{
    return FindEditionIn(kFrontEndFamilies, pszClass, ppFamily);
}

#endif // EKR_OWNREGISTERFAMILIES_H

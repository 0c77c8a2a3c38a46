// The families of large-sensor cameras built on the large-sensor skeleton,
// with their editions, for look-ups by class name (the simulator builds its
// simulated cameras from them). A new family adds its line to
// kLargeSensorFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_LARGESENSORFAMILIES_H
#define EKR_LARGESENSORFAMILIES_H

#include "common/FamilyEditions.h"
#include "largesensor/families/Family804Data.h"
#include "largesensor/families/Family825Data.h"
#include "largesensor/families/Family837Data.h"
#include "largesensor/families/Family844Data.h"
#include "largesensor/families/Family843Data.h"

using LargeSensorFamilyEditions = FamilyEditions<LargeSensorFamily>;

inline constexpr LargeSensorFamilyEditions kLargeSensorFamilies[] = {
    EditionsOf(family843::kFamily, family843::kEditions),
    EditionsOf(family804::kFamily, family804::kEditions),
    EditionsOf(family825::kFamily, family825::kEditions),
    EditionsOf(family837::kFamily, family837::kEditions),
    EditionsOf(family844::kFamilyMC, family844::kEditionsMC),
    EditionsOf(family844::kFamilyPro, family844::kEditionsPro),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindLargeSensorEdition(const char* pszClass, const LargeSensorFamily** ppFamily = nullptr)
{
    return FindEditionIn(kLargeSensorFamilies, pszClass, ppFamily);
}

#endif // EKR_LARGESENSORFAMILIES_H

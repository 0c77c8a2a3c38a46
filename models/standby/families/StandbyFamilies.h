// The families on the standby skeleton, with their editions, for look-ups by
// class name (the simulator builds its simulated cameras from them). A new
// family adds its line to kStandbyFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_STANDBYFAMILIES_H
#define EKR_STANDBYFAMILIES_H

#include "common/FamilyEditions.h"
#include "standby/families/Family814Data.h"
#include "standby/families/Family817Data.h"
#include "standby/families/Family824Data.h"
#include "standby/families/Family830Data.h"
#include "standby/families/Family834Data.h"
#include "standby/families/Family839Data.h"
#include "standby/families/Family840Data.h"
#include "standby/families/Family841Data.h"

using StandbyFamilyEditions = FamilyEditions<StandbyFamily>;

inline constexpr StandbyFamilyEditions kStandbyFamilies[] = {
    EditionsOf(family824::kFamily, family824::kEditions),
    EditionsOf(family817::kFamily, family817::kProEditions),
    EditionsOf(family817::kFamilyDuo, family817::kDuoEditions),
    EditionsOf(family814::kFamily, family814::kEditions),
    EditionsOf(family830::kFamily, family830::kEditions),
    EditionsOf(family834::kFamily, family834::kEditions),
    EditionsOf(family839::kFamily, family839::kEditions),
    EditionsOf(family841::kFamily, family841::kEditions),
    EditionsOf(family840::kFamily, family840::kEditions),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindStandbyEdition(const char* pszClass, const StandbyFamily** ppFamily = nullptr)
{
    return FindEditionIn(kStandbyFamilies, pszClass, ppFamily);
}

#endif // EKR_STANDBYFAMILIES_H

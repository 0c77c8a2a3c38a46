// The families of small-sensor cameras built on the small-sensor layer, with
// their editions, for look-ups by class name (the simulator builds its
// simulated cameras from them) and the record checks. A new family adds its
// line to kSmallSensorFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_SMALLSENSORFAMILIES_H
#define EKR_SMALLSENSORFAMILIES_H

#include "common/FamilyEditions.h"
#include "smallsensor/families/Family832Data.h"
#include "smallsensor/families/Family838Data.h"
#include "smallsensor/families/Family845Data.h"
#include "smallsensor/families/Family847Data.h"

using SmallSensorFamilyEditions = FamilyEditions<SmallSensorFamily>;

inline constexpr SmallSensorFamilyEditions kSmallSensorFamilies[] = {
    EditionsOf(family838::kFamily, family838::kEditions),
    EditionsOf(family832::kFamily, family832::kEditions),
    EditionsOf(family845::kFamily, family845::kEditions),
    EditionsOf(family847::kFamily, family847::kEditions),
};

// The edition of a class name, null when no family has it; *ppFamily receives
// its family when given.
inline const CameraRecord* FindSmallSensorEdition(const char* pszClass, const SmallSensorFamily** ppFamily = nullptr)
{
    return FindEditionIn(kSmallSensorFamilies, pszClass, ppFamily);
}

#endif // EKR_SMALLSENSORFAMILIES_H

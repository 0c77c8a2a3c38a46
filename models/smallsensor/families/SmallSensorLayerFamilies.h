// Every family on the small-sensor layer: the small-sensor families
// (SmallSensorFamilies.h) and the small-resolution protocol's
// (SmallResFamilies.h), for look-ups by class name (the simulator builds its
// simulated cameras from them, the end-to-end row takes its facts from them).
//
// Header only and free of library dependencies.
#ifndef EKR_SMALLSENSORLAYERFAMILIES_H
#define EKR_SMALLSENSORLAYERFAMILIES_H

#include "smallsensor/families/SmallSensorFamilies.h"
#include "smallsensor/families/SmallResFamilies.h"

inline constexpr auto kSmallSensorLayerFamilies = JoinFamilyLists(kSmallSensorFamilies, smallres::kFamilies);

// The edition of a class name on the layer, null when no family has it;
// *ppFamily receives its family when given.
inline const CameraRecord* FindSmallSensorLayerEdition(const char* pszClass,
                                                       const SmallSensorFamily** ppFamily = nullptr)
{
    return FindEditionIn(kSmallSensorLayerFamilies, pszClass, ppFamily);
}

#endif // EKR_SMALLSENSORLAYERFAMILIES_H

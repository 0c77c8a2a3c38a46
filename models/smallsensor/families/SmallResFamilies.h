// The families of the small-resolution protocol on the small-sensor layer,
// with their editions, for look-ups by class name and the record checks. A
// new family adds its line to smallres::kFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_SMALLRESFAMILIES_H
#define EKR_SMALLRESFAMILIES_H

#include "common/FamilyEditions.h"
#include "smallsensor/families/Family806Data.h"
#include "smallsensor/families/Family823Data.h"
#include "smallsensor/families/Family828Data.h"
#include "smallsensor/families/Family836Data.h"
#include "smallsensor/families/Family846Data.h"

namespace smallres {

inline constexpr FamilyEditions<SmallSensorFamily> kFamilies[] = {
    EditionsOf(family823::kFamily, family823::kEditions),
    EditionsOf(family806::kFamily, family806::kEditions),
    EditionsOf(family846::kFamily, family846::kEditionsPro),
    EditionsOf(family846::kFamilyMini, family846::kEditionsMini),
    EditionsOf(family828::kFamily, family828::kEditions),
    EditionsOf(family828::kFamily852, family828::kEditions852),
    EditionsOf(family836::kFamilyMC, family836::kEditionsMC),
    EditionsOf(family836::kFamilyPro, family836::kEditionsPro),
};

} // namespace smallres

#endif // EKR_SMALLRESFAMILIES_H

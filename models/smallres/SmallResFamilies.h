// The families of the small-resolution protocol on the small-sensor layer,
// with their editions, for look-ups by class name and the record checks. A
// new family adds its line to smallres::kFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_SMALLRESFAMILIES_H
#define EKR_SMALLRESFAMILIES_H

#include "common/FamilyEditions.h"
#include "smallres/Family823Data.h"

namespace smallres {

inline constexpr FamilyEditions<SmallSensorFamily> kFamilies[] = {
    EditionsOf(family823::kFamily, family823::kEditions),
};

} // namespace smallres

#endif // EKR_SMALLRESFAMILIES_H

// The families on the synchronous capture engine, with their editions, for
// look-ups by class name (the simulator builds its simulated cameras from
// them). A new family adds its line.
//
// Header only and free of library dependencies.
#ifndef EKR_USB2SYNCFAMILIES_H
#define EKR_USB2SYNCFAMILIES_H

#include "common/FamilyEditions.h"
#include "usb2sync/families/Family854Data.h"
#include "usb2sync/families/Family856Data.h"

inline constexpr FamilyEditions<family854::Family854> kFamilies854[] = {
    EditionsOf(family854::kFamily854, family854::kEditions854),
    EditionsOf(family854::kFamily855, family854::kEditions855),
};

inline constexpr FamilyEditions<family856::Family856> kFamilies856[] = {
    EditionsOf(family856::kFamily, family856::kEditions),
};

#endif // EKR_USB2SYNCFAMILIES_H

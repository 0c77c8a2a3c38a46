// The families of set B on the frame-buffer skeleton, with their editions.
// The skeleton's list of every set (models/FrameBufferFamilies.h) joins them;
// a new family of the set adds its line to setB::kFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_SETBFAMILIES_H
#define EKR_SETBFAMILIES_H

#include "common/FamilyEditions.h"
#include "setB/Family802Data.h"
#include "setB/Family805Data.h"
#include "setB/Family810Data.h"
#include "setB/Family821Data.h"
#include "setB/Family842Data.h"

namespace setB {

inline constexpr FamilyEditions<FrameBufferFamily> kFamilies[] = {
    EditionsOf(family802::kFamily, family802::kEditions),
    EditionsOf(family805::kFamily, family805::kEditions),
    EditionsOf(family842::kFamily, family842::kEditions),
    EditionsOf(family810::kFamily, family810::kEditions),
    EditionsOf(family821::kFamily, family821::kEditions),
};

} // namespace setB

#endif // EKR_SETBFAMILIES_H

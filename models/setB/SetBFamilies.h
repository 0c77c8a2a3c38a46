// The families of set B on the frame-buffer skeleton, with their editions.
// The skeleton's list of every set (models/FrameBufferFamilies.h) joins them;
// a new family of the set adds its line to setB::kFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_SETBFAMILIES_H
#define EKR_SETBFAMILIES_H

#include "framebuffer/FamilyList.h"
#include "setB/Family802Data.h"
#include "setB/Family805Data.h"

namespace setB {

inline constexpr FrameBufferFamilyEditions kFamilies[] = {
    FamilyEditions(family802::kFamily, family802::kEditions),
    FamilyEditions(family805::kFamily, family805::kEditions),
};

} // namespace setB

#endif // EKR_SETBFAMILIES_H

// The families of set A on the frame-buffer skeleton, with their editions.
// The skeleton's list of every set (models/FrameBufferFamilies.h) joins them;
// a new family of the set adds its line to setA::kFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_SETAFAMILIES_H
#define EKR_SETAFAMILIES_H

#include "common/FamilyEditions.h"
#include "setA/Family807Data.h"
#include "setA/Family809Data.h"
#include "setA/Family811Data.h"
#include "setA/Family831Data.h"
#include "setA/Family848Data.h"

namespace setA {

inline constexpr FamilyEditions<FrameBufferFamily> kFamilies[] = {
    EditionsOf(family807::kFamily, family807::kEditions),
    EditionsOf(family809::kFamily, family809::kEditions),
    EditionsOf(family831::kFamily, family831::kEditions),
    EditionsOf(family848::kFamily, family848::kEditions),
    EditionsOf(family811::kFamily, family811::kEditions),
};

} // namespace setA

#endif // EKR_SETAFAMILIES_H

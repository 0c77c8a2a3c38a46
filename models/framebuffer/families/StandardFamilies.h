// The families of the standard editions on the frame-buffer skeleton
// (namespace standard), with their editions. The skeleton's list of every family
// (FrameBufferFamilies.h) joins them; a new family of the group adds its line
// to standard::kFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_STANDARDFAMILIES_H
#define EKR_STANDARDFAMILIES_H

#include "common/FamilyEditions.h"
#include "framebuffer/families/Family807Data.h"
#include "framebuffer/families/Family809Data.h"
#include "framebuffer/families/Family811Data.h"
#include "framebuffer/families/Family831Data.h"
#include "framebuffer/families/Family848Data.h"

namespace standard {

inline constexpr FamilyEditions<FrameBufferFamily> kFamilies[] = {
    EditionsOf(family807::kFamily, family807::kEditions),
    EditionsOf(family809::kFamily, family809::kEditions),
    EditionsOf(family831::kFamily, family831::kEditions),
    EditionsOf(family848::kFamily, family848::kEditions),
    EditionsOf(family811::kFamily, family811::kEditions),
};

} // namespace standard

#endif // EKR_STANDARDFAMILIES_H

// The cooled-edition families on the frame-buffer skeleton, with their
// editions. The skeleton's list of every family (FrameBufferFamilies.h) joins
// them; a new family of the group adds its line to cooled::kFamilies.
//
// Header only and free of library dependencies.
#ifndef EKR_COOLEDFAMILIES_H
#define EKR_COOLEDFAMILIES_H

#include "framebuffer/families/Family801Data.h"
#include "framebuffer/families/Family812Data.h"
#include "framebuffer/families/Family826Data.h"
#include "framebuffer/families/Family816Data.h"
#include "framebuffer/families/Family820Data.h"
#include "framebuffer/families/Family827Data.h"
#include "framebuffer/families/Family849Data.h"
#include "common/FamilyEditions.h"

namespace cooled {

inline constexpr FamilyEditions<FrameBufferFamily> kFamilies[] = {
    EditionsOf(family812::kFamily, family812::kEditions),
    EditionsOf(family816::kFamily, family816::kEditions),
    EditionsOf(family827::kFamily, family827::kEditions),
    EditionsOf(family849::kFamily, family849::kEditions),
    EditionsOf(family801::kFamily, family801::kEditions),
    EditionsOf(family826::kFamily, family826::kEditions),
    EditionsOf(family820::kFamily, family820::kEditions),
};

} // namespace cooled

#endif // EKR_COOLEDFAMILIES_H

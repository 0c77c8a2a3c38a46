// Family 810 cameras: the two editions over the frame-buffer skeleton, with
// the family's registers, modes and rules in Family810Data.h. Each edition
// class only names its two records; the public interface creates it by
// product ID.
#include "framebuffer/FrameBufferEdition.h"
#include "framebuffer/families/Family810Data.h"

EKR_FRAMEBUFFER_EDITION(CCameraS810MC_DDR, family810::kFamily, family810::kMC_DDR)
EKR_FRAMEBUFFER_EDITION(CCameraS810MC_Pro, family810::kFamily, family810::kMC_Pro)

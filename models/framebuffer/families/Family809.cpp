// Family 809 cameras: the four editions over the frame-buffer skeleton, with the
// family's registers, modes and rules in Family809Data.h, declared,
// checked and registered one line each.
#include "framebuffer/families/Family809Data.h"
#include "framebuffer/FrameBufferEdition.h"

EKR_FRAMEBUFFER_EDITION(CCameraS809MC_Pro, family809::kFamily, family809::kMC_Pro)
EKR_FRAMEBUFFER_EDITION(CCameraS809MM_Pro, family809::kFamily, family809::kMM_Pro)
EKR_FRAMEBUFFER_EDITION(CCameraS809MC, family809::kFamily, family809::kMC)
EKR_FRAMEBUFFER_EDITION(CCameraS809MM_DDR, family809::kFamily, family809::kMM_DDR)


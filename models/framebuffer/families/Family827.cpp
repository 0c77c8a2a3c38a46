// Family 827 cameras: the two editions over the frame-buffer skeleton, with
// the family's registers, modes and rules in Family827Data.h (its window is
// the skeleton's, with its own registers and units).
#include "framebuffer/families/Family827Data.h"
#include "framebuffer/FrameBufferEdition.h"

EKR_FRAMEBUFFER_EDITION(CCameraS827MC, family827::kFamily, family827::kMC)
EKR_FRAMEBUFFER_EDITION(CCameraS827MC_Pro, family827::kFamily, family827::kMC_Pro)

// Family 816 cameras: the two editions over the frame-buffer skeleton, with
// the family's registers, modes and rules in Family816Data.h (its window is
// the skeleton's, with its own registers and units).
#include "framebuffer/families/Family816Data.h"
#include "framebuffer/FrameBufferEdition.h"

EKR_FRAMEBUFFER_EDITION(CCameraS816MC, family816::kFamily, family816::kMC)
EKR_FRAMEBUFFER_EDITION(CCameraS816MC_Pro, family816::kFamily, family816::kMC_Pro)

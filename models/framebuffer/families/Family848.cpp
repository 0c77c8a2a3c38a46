// Family 848 cameras: the three editions over the frame-buffer skeleton, with the
// family's registers, modes and rules in Family848Data.h, declared,
// checked and registered one line each.
#include "framebuffer/families/Family848Data.h"
#include "framebuffer/FrameBufferEdition.h"

EKR_FRAMEBUFFER_EDITION(CCameraS848MC_Pro, family848::kFamily, family848::kMC_Pro)
EKR_FRAMEBUFFER_EDITION(CCameraS848MC, family848::kFamily, family848::kMC)
EKR_FRAMEBUFFER_EDITION(CCameraS848MM, family848::kFamily, family848::kMM)


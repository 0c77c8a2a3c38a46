// Family 831 cameras: the four editions over the frame-buffer skeleton, with the
// family's registers, modes and rules in Family831Data.h, declared,
// checked and registered one line each.
#include "framebuffer/families/Family831Data.h"
#include "framebuffer/FrameBufferEdition.h"

EKR_FRAMEBUFFER_EDITION(CCameraS831MC_DDR, family831::kFamily, family831::kMC_DDR)
EKR_FRAMEBUFFER_EDITION(CCameraS831MM_DDR, family831::kFamily, family831::kMM_DDR)
EKR_FRAMEBUFFER_EDITION(CCameraS831MC_Pro, family831::kFamily, family831::kMC_Pro)
EKR_FRAMEBUFFER_EDITION(CCameraS831MM_Pro, family831::kFamily, family831::kMM_Pro)


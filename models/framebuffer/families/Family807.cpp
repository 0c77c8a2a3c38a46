// Family 807 cameras: the five editions over the frame-buffer skeleton, with
// the family's registers, modes and rules in Family807Data.h. Each edition
// class only names its two records; the public interface creates it by
// product ID.
#include "framebuffer/FrameBufferEdition.h"
#include "framebuffer/families/Family807Data.h"

EKR_FRAMEBUFFER_EDITION(CCameraS807MC_Pro, family807::kFamily, family807::kMC_Pro)
EKR_FRAMEBUFFER_EDITION(CCameraS807MC_Skolvar, family807::kFamily, family807::kMC_Skolvar)
EKR_FRAMEBUFFER_EDITION(CCameraS807MC, family807::kFamily, family807::kMC)
EKR_FRAMEBUFFER_EDITION(CCameraS807MM_Pro, family807::kFamily, family807::kMM_Pro)
EKR_FRAMEBUFFER_EDITION(CCameraS807MM_DDR, family807::kFamily, family807::kMM_DDR)

// Family 802 cameras: the four editions over the frame-buffer skeleton, with
// the family's registers, modes and rules in Family802Data.h. Each edition
// class only names its two records; the public interface creates it by
// product ID.
#include "framebuffer/FrameBufferEdition.h"
#include "framebuffer/families/Family802Data.h"

EKR_FRAMEBUFFER_EDITION(CCameraS802MM_DDR, family802::kFamily, family802::kMM_DDR)
EKR_FRAMEBUFFER_EDITION(CCameraS802MC_DDR, family802::kFamily, family802::kMC_DDR)
EKR_FRAMEBUFFER_EDITION(CCameraS802MM_Pro, family802::kFamily, family802::kMM_Pro)
EKR_FRAMEBUFFER_EDITION(CCameraS802MC_Pro, family802::kFamily, family802::kMC_Pro)

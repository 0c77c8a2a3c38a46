// Family 842 cameras: the four editions over the frame-buffer skeleton, with
// the family's registers, modes and rules in Family842Data.h. Each edition
// class only names its two records; the public interface creates it by
// product ID.
#include "framebuffer/FrameBufferEdition.h"
#include "framebuffer/families/Family842Data.h"

EKR_FRAMEBUFFER_EDITION(CCameraS842MM_DDR, family842::kFamily, family842::kMM_DDR)
EKR_FRAMEBUFFER_EDITION(CCameraS842MC_DDR, family842::kFamily, family842::kMC_DDR)
EKR_FRAMEBUFFER_EDITION(CCameraS842MM_Pro, family842::kFamily, family842::kMM_Pro)
EKR_FRAMEBUFFER_EDITION(CCameraS842MC_Pro, family842::kFamily, family842::kMC_Pro)

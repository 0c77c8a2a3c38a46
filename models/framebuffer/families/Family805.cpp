// Family 805 cameras: the four editions over the frame-buffer skeleton, with
// the family's registers, modes and rules in Family805Data.h. Each edition
// class only names its two records; the public interface creates it by
// product ID.
#include "framebuffer/FrameBufferEdition.h"
#include "framebuffer/families/Family805Data.h"

EKR_FRAMEBUFFER_EDITION(CCameraS805MM_DDR, family805::kFamily, family805::kMM_DDR)
EKR_FRAMEBUFFER_EDITION(CCameraS805MC_DDR, family805::kFamily, family805::kMC_DDR)
EKR_FRAMEBUFFER_EDITION(CCameraS805MM_Pro, family805::kFamily, family805::kMM_Pro)
EKR_FRAMEBUFFER_EDITION(CCameraS805MC_Pro, family805::kFamily, family805::kMC_Pro)

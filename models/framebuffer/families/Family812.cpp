// Family 812 cameras: the two editions over the frame-buffer skeleton with
// the cooled editions' window rule, with the family's registers, modes and
// rules in Family812Data.h.
#include "framebuffer/families/CooledCamera.h"
#include "framebuffer/families/Family812Data.h"

template <class TBase>
using CCamera812 = CCooledCamera<TBase, family812::kWindow>;

EKR_FRAMEBUFFER_EDITION(CCameraS812MC, family812::kFamily, family812::kMC, CCamera812)
EKR_FRAMEBUFFER_EDITION(CCameraS812MC_Pro, family812::kFamily, family812::kMC_Pro, CCamera812)

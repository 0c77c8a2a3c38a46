// Family 849 cameras: the two editions over the frame-buffer skeleton with
// the cooled editions' window rule, with the family's registers, modes and
// rules in Family849Data.h.
#include "framebuffer/families/CooledCamera.h"
#include "framebuffer/families/Family849Data.h"

template <class TBase>
using CCamera849 = CCooledCamera<TBase, family849::kWindow>;

EKR_FRAMEBUFFER_EDITION(CCameraS849MC, family849::kFamily, family849::kMC, CCamera849)
EKR_FRAMEBUFFER_EDITION(CCameraS849MC_Pro, family849::kFamily, family849::kMC_Pro, CCamera849)

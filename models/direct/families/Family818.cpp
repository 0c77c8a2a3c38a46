// Family 818, Mini and S editions: the four classes over the direct-register
// skeleton, with the family's records in Family818Data.h.
#include "direct/DirectEdition.h"
#include "direct/families/Family818Data.h"

EKR_DIRECT_EDITION(CCameraS818MM_S, family818::kFamily, family818::kMM_S)
EKR_DIRECT_EDITION(CCameraS818MC_S, family818::kFamily, family818::kMC_S)
EKR_DIRECT_EDITION(CCameraS818MM_Mini, family818::kFamily, family818::kMM_Mini)
EKR_DIRECT_EDITION(CCameraS818MC_Mini, family818::kFamily, family818::kMC_Mini)

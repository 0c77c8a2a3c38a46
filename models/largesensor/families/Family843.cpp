// Family 843 cameras: the five editions over the large-sensor skeleton, with
// the family's registers, modes and rules in Family843Data.h, declared,
// checked and registered one line each.
#include "largesensor/families/Family843Data.h"
#include "largesensor/LargeSensorEdition.h"

EKR_LARGESENSOR_EDITION(CCameraS843MM, family843::kFamily, family843::kMM)
EKR_LARGESENSOR_EDITION(CCameraS843MC, family843::kFamily, family843::kMC)
EKR_LARGESENSOR_EDITION(CCameraS843MM_Pro, family843::kFamily, family843::kMM_Pro)
EKR_LARGESENSOR_EDITION(CCameraS843MC_Pro, family843::kFamily, family843::kMC_Pro)
EKR_LARGESENSOR_EDITION(CCameraS843GT, family843::kFamily, family843::kGT)

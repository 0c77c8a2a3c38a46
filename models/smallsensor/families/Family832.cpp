// Family 832 cameras: the five editions over the small-sensor layer, with
// the family's registers, modes and rules in Family832Data.h, and their
// registration with the product-ID dispatch.
#include "smallsensor/families/Family832Data.h"
#include "smallsensor/SmallSensorEdition.h"

EKR_SMALLSENSOR_EDITION(CCameraS832MM, family832::kFamily, family832::kMM)
EKR_SMALLSENSOR_EDITION(CCameraS832MC, family832::kFamily, family832::kMC)
EKR_SMALLSENSOR_EDITION(CCameraS832MM_DDR, family832::kFamily, family832::kMM_DDR)
EKR_SMALLSENSOR_EDITION(CCameraS832MC_Pro, family832::kFamily, family832::kMC_Pro)
EKR_SMALLSENSOR_EDITION(CCameraS832MM_Mini, family832::kFamily, family832::kMM_Mini)

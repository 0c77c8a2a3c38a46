// Family 847 cameras: the six editions over the small-sensor layer, with
// the family's registers, modes and rules in Family847Data.h, and their
// registration with the product-ID dispatch.
#include "smallsensor/families/Family847Data.h"
#include "smallsensor/SmallSensorEdition.h"

EKR_SMALLSENSOR_EDITION(CCameraS847MM, family847::kFamily, family847::kMM)
EKR_SMALLSENSOR_EDITION(CCameraS847MC, family847::kFamily, family847::kMC)
EKR_SMALLSENSOR_EDITION(CCameraS847MM_C, family847::kFamily, family847::kMM_C)
EKR_SMALLSENSOR_EDITION(CCameraS847MC_C, family847::kFamily, family847::kMC_C)
EKR_SMALLSENSOR_EDITION(CCameraS847MM_Pro, family847::kFamily, family847::kMM_Pro)
EKR_SMALLSENSOR_EDITION(CCameraS847MC_Pro, family847::kFamily, family847::kMC_Pro)

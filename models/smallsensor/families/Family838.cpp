// Family 838 cameras: the seven editions over the small-sensor layer, with
// the family's registers, modes and rules in Family838Data.h, and their
// registration with the product-ID dispatch.
#include "smallsensor/families/Family838Data.h"
#include "smallsensor/SmallSensorEdition.h"

EKR_SMALLSENSOR_EDITION(CCameraS838MM, family838::kFamily, family838::kMM)
EKR_SMALLSENSOR_EDITION(CCameraS838MC, family838::kFamily, family838::kMC)
EKR_SMALLSENSOR_EDITION(CCameraS838MM_C, family838::kFamily, family838::kMM_C)
EKR_SMALLSENSOR_EDITION(CCameraS838MC_C, family838::kFamily, family838::kMC_C)
EKR_SMALLSENSOR_EDITION(CCameraS838MM_Pro, family838::kFamily, family838::kMM_Pro)
EKR_SMALLSENSOR_EDITION(CCameraS838MC_Pro, family838::kFamily, family838::kMC_Pro)
EKR_SMALLSENSOR_EDITION(CCameraS838MM_Mini, family838::kFamily, family838::kMM_Mini)

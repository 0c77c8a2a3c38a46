// Family 845 cameras: the three editions over the small-sensor layer, with
// the family's registers, modes and rules in Family845Data.h, and their
// registration with the product-ID dispatch.
#include "smallsensor/families/Family845Data.h"
#include "smallsensor/SmallSensorEdition.h"

EKR_SMALLSENSOR_EDITION(CCameraS845MC, family845::kFamily, family845::kMC)
EKR_SMALLSENSOR_EDITION(CCameraS845MC_C, family845::kFamily, family845::kMC_C)
EKR_SMALLSENSOR_EDITION(CCameraS845MC_Pro, family845::kFamily, family845::kMC_Pro)

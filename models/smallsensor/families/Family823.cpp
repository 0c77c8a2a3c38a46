// Family 823 cameras: the three editions over the small-sensor layer with the
// small-resolution protocol, the family's numbers in Family823Data.h, and
// their registration with the product-ID dispatch.
#include "smallsensor/families/Family823Data.h"
#include "smallsensor/SmallSensorEdition.h"

EKR_SMALLSENSOR_EDITION(CCameraS823MM, family823::kFamily, family823::kMM)
EKR_SMALLSENSOR_EDITION(CCameraS823MC, family823::kFamily, family823::kMC)
EKR_SMALLSENSOR_EDITION(CCameraS823MM_Pro, family823::kFamily, family823::kMM_Pro)

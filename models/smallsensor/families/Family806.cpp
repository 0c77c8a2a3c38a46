// Family 806 cameras: the two editions over the small-sensor layer with the
// small-resolution protocol, the family's numbers in Family806Data.h, and
// their registration with the product-ID dispatch.
#include "smallsensor/families/Family806Data.h"
#include "smallsensor/SmallSensorEdition.h"

EKR_SMALLSENSOR_EDITION(CCameraS806MM, family806::kFamily, family806::kMM)
EKR_SMALLSENSOR_EDITION(CCameraS806MM_Pro, family806::kFamily, family806::kMM_Pro)

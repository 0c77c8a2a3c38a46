// Family 836 cameras: the two editions over the small-sensor layer with the
// small-resolution protocol and the sensor's own register map, their numbers
// in Family836Data.h, and their registration with the product-ID dispatch.
#include "smallsensor/families/Family836Data.h"
#include "smallsensor/SmallSensorEdition.h"

EKR_SMALLSENSOR_EDITION(CCameraS836MC, family836::kFamilyMC, family836::kMC)
EKR_SMALLSENSOR_EDITION(CCameraS836MC_Pro, family836::kFamilyPro, family836::kMC_Pro)

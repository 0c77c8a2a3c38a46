// Family 828 and 852 cameras: one edition each over the small-sensor layer
// with the small-resolution protocol, their numbers in Family828Data.h, and
// their registration with the product-ID dispatch.
#include "smallsensor/families/Family828Data.h"
#include "smallsensor/SmallSensorEdition.h"

EKR_SMALLSENSOR_EDITION(CCameraS828MM_Pro, family828::kFamily, family828::kMM_Pro)
EKR_SMALLSENSOR_EDITION(CCameraS852MM_Pro, family828::kFamily852, family828::kMM_Pro852)

// Family 846 cameras: the Pro and the Mini (sold as model 859, on a board
// record of its own) over the small-sensor layer with family 806's rules,
// the family's numbers in Family846Data.h, and their registration with the
// product-ID dispatch.
#include "smallsensor/families/Family846Data.h"
#include "smallsensor/SmallSensorEdition.h"

EKR_SMALLSENSOR_EDITION(CCameraS846MM_Pro, family846::kFamily, family846::kMM_Pro)
EKR_SMALLSENSOR_EDITION(CCameraS846MM_Mini, family846::kFamilyMini, family846::kMM_Mini)

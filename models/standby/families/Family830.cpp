// The class of family 830: the standby skeleton with the family's records.
#include "standby/families/Family830Data.h"
#include "standby/StandbyEdition.h"

EKR_STANDBY_EDITION(CCameraS830MC_Pro, family830::kFamily, family830::kMC_Pro)

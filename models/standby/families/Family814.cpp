// The class of family 814: the standby skeleton with the family's records.
#include "standby/families/Family814Data.h"
#include "standby/StandbyEdition.h"

EKR_STANDBY_EDITION(CCameraS814MC_Pro, family814::kFamily, family814::kMC_Pro)

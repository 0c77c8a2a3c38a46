// The classes of family 824: the standby skeleton with the family's records.
#include "standby/families/Family824Data.h"
#include "standby/StandbyEdition.h"

EKR_STANDBY_EDITION(CCameraS824MC_Pro, family824::kFamily, family824::kMC_Pro)
EKR_STANDBY_EDITION(CCameraS824MM_Pro, family824::kFamily, family824::kMM_Pro)

// The class of family 840: the standby skeleton with the family's records
// (the cooled colour edition on CCameraCool).
#include "standby/families/Family840Data.h"
#include "standby/StandbyEdition.h"

EKR_STANDBY_EDITION(CCameraS840MC_Pro, family840::kFamily, family840::kMC_Pro)

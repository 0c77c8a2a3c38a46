// The classes of family 834: the standby skeleton with the family's records
// (the editions without cooler on CCameraBase, the Pro editions on CCameraCool).
#include "standby/families/Family834Data.h"
#include "standby/StandbyEdition.h"

EKR_STANDBY_EDITION(CCameraS834MM, family834::kFamily, family834::kMM)
EKR_STANDBY_EDITION(CCameraS834MC, family834::kFamily, family834::kMC)
EKR_STANDBY_EDITION(CCameraS834MM_Pro, family834::kFamily, family834::kMM_Pro)
EKR_STANDBY_EDITION(CCameraS834MC_Pro, family834::kFamily, family834::kMC_Pro)

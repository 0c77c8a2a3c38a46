// The classes of family 817: the standby skeleton with the family's records
// (the Duo editions on the Duo board's record).
#include "standby/families/Family817Data.h"
#include "standby/StandbyEdition.h"

EKR_STANDBY_EDITION(CCameraS817MM_Pro, family817::kFamily, family817::kMM_Pro)
EKR_STANDBY_EDITION(CCameraS817MC_Pro, family817::kFamily, family817::kMC_Pro)
EKR_STANDBY_EDITION(CCameraS817MM_Duo, family817::kFamilyDuo, family817::kMM_Duo)
EKR_STANDBY_EDITION(CCameraS817MC_Duo, family817::kFamilyDuo, family817::kMC_Duo)

// Family 853 cameras: the seven editions over the camera-register skeleton,
// with the family's tables, modes and rules in Family853Data.h. Each edition
// class only names its two records; the public interface creates it by
// product ID.
#include "camreg/CamRegEdition.h"
#include "camreg/families/Family853Data.h"

EKR_CAMREG_EDITION(CCameraS853MM, family853::kFamily, family853::kMM)
EKR_CAMREG_EDITION(CCameraS853MC, family853::kFamily, family853::kMC)
EKR_CAMREG_EDITION(CCameraS853MM_C, family853::kFamily, family853::kMM_C)
EKR_CAMREG_EDITION(CCameraS853MC_C, family853::kFamily, family853::kMC_C)
EKR_CAMREG_EDITION(CCameraS853MM_Pro, family853::kFamily, family853::kMM_Pro)
EKR_CAMREG_EDITION(CCameraS853MC_Pro, family853::kFamily, family853::kMC_Pro)
EKR_CAMREG_EDITION(CCameraS853GT, family853::kFamily, family853::kGT)

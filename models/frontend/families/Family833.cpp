// Family 833 camera: the one edition over the analog-front-end skeleton, with
// the family's table and rules in Family833Data.h.
#include "frontend/FrontEndEdition.h"
#include "frontend/families/Family833Data.h"

EKR_FRONTEND_EDITION(CCameraS833MM, family833::kFamily, family833::kMM)

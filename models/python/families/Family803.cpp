// Family 803 cameras: the two editions over the PYTHON-sensor layer, with the
// family's registers and rules in Family803Data.h, declared, checked and
// registered one line each.
#include "python/families/Family803Data.h"
#include "python/PythonEdition.h"

EKR_PYTHON_EDITION(CCameraS803MM, family803::kFamily, family803::kMM)
EKR_PYTHON_EDITION(CCameraS803MC, family803::kFamily, family803::kMC)

// Family 822 cameras: the two editions over the byte-register skeleton, with
// the family's table and rules in Family822Data.h.
#include "bytereg/ByteRegEdition.h"
#include "bytereg/families/Family822Data.h"

EKR_BYTEREG_EDITION(CCameraS822MM, family822::kFamily, family822::kMM)
EKR_BYTEREG_EDITION(CCameraS822MC, family822::kFamily, family822::kMC)

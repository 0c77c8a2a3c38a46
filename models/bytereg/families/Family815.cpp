// Family 815 camera: the one edition over the byte-register skeleton, with
// the family's tables and rules in Family815Data.h.
#include "bytereg/ByteRegEdition.h"
#include "bytereg/families/Family815Data.h"

EKR_BYTEREG_EDITION(CCameraS815MC_Pro, family815::kFamily, family815::kMC_Pro)

// Family 850 cameras: the two editions over the older-FPGA layer, with the
// family's registers, modes and rules in Family850Data.h, declared, checked
// and registered one line each.
#include "olderfpga/families/Family850Data.h"
#include "olderfpga/OlderFpgaEdition.h"

EKR_OLDERFPGA_EDITION(CCameraS850MC, family850::kFamily, family850::kMC)
EKR_OLDERFPGA_EDITION(CCameraS850MC_C, family850::kFamily, family850::kMC_C)

// Family 813 cameras: the two editions over the older-FPGA layer, with the
// family's registers, modes and rules in Family813Data.h, declared, checked
// and registered one line each.
#include "olderfpga/families/Family813Data.h"
#include "olderfpga/OlderFpgaEdition.h"

EKR_OLDERFPGA_EDITION(CCameraS813MC, family813::kFamily, family813::kMC)
EKR_OLDERFPGA_EDITION(CCameraS813MC_C, family813::kFamily, family813::kMC_C)

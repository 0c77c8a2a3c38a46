#include "ClassRow.h"

#include "Sim819.h"
#include "olderfpga/families/Family819Data.h"

// Family 819's rules: a region of whole units of 8 columns and 2 rows, its
// start in 4 columns and 2 rows at the sensor's window-start registers, no
// triggered frames; exposures from the board's threshold on the long-
// exposure path, entered by the exposure setter, which on the new board turns
// the FPGA's wait mode on (the Mini keeps it on below the threshold too) and
// on the old board leaves the FPGA alone (the sensor times the exposure).
// The board is the one the class's simulated camera has; the controller
// firmware of either board has no fan switch.
EKR_ROW_FACTS(Family819)
{
    if (!Find819Edition(strClass.c_str()))
        return false;
    const bool newBoard = family819::IsNewBoard(sim::Default819Firmware(edition));
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = 4;
    pFacts->iStartYAlign = 2;
    pFacts->iStartXReg = family819::kStartColumn;
    pFacts->iStartYReg = family819::kStartRow;
    pFacts->bTriggerReadout = false;
    pFacts->lLongExposureUs = static_cast<long>(family819::LongExposureFrom(newBoard));
    pFacts->bWaitModeBySetter = true;
    pFacts->bWaitModeShowsPath = !family819::RulesOf(edition).bWaitModeBelowLong;
    pFacts->bWaitModeOnLongPath = newBoard;
    pFacts->bFirstFrameDropped = false;
    pFacts->bFanSwitch = false; // both boards' controller firmware predates the fan switch
    return true;
}

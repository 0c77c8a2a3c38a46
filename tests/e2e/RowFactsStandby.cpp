#include "ClassRow.h"

#include "setS/SetSFamilies.h"

// The standby skeleton's rules: a region of whole units of 8 columns and 2
// rows, the start column in 16-column units; its start registers hold the
// column / 16 and the row with an offset, so they are not read.
EKR_ROW_FACTS(Standby)
{
    const StandbyFamily* pFamily = nullptr;
    if (!FindStandbyEdition(strClass.c_str(), &pFamily) || !pFamily)
        return false;
    const StandbyFamily& family = *pFamily;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = family.window.iStartXAlign;
    pFacts->iStartYAlign = family.window.iStartYAlign;
    pFacts->bTriggerReadout = family.board.bTriggerReadout;
    pFacts->lLongExposureUs = 1000000;
    return true;
}

#include "ClassRow.h"

#include <numeric>

#include "largesensor/families/LargeSensorFamilies.h"

// The large-sensor skeleton's rules: regions in units of 8 columns and 2
// rows, the start column rounded to 4 (to the family's step at bin 3) and the
// row to 2; the start column is
// the FPGA's (no sensor register), the start row register is read where it
// holds the row itself; the long-exposure threshold is the edition's.
EKR_ROW_FACTS(LargeSensor)
{
    const LargeSensorFamily* pFamily = nullptr;
    if (!FindLargeSensorEdition(strClass.c_str(), &pFamily) || !pFamily)
        return false;
    const LargeSensorFamily& family = *pFamily;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    // A start column good at every bin (multiples of 4, of the family's step at bin 3).
    pFacts->iStartXAlign = family.iStartXAlignBin3 > 0 ? std::lcm(4, family.iStartXAlignBin3) : 4;
    pFacts->iStartYAlign = 2;
    pFacts->iStartXReg = -1;
    pFacts->iStartYReg = family.iStartRowAdd == 0 && !family.bStartRowOdd ? family.usStartRowReg : -1;
    pFacts->bTriggerReadout = family.capture.bTriggerReadout;
    pFacts->lLongExposureUs = static_cast<long>(edition.bFrameBuffer ? family.ullLongExpDdrUs : family.ullLongExpUs);
    pFacts->bWaitModeBySetter = true;
    pFacts->bFirstFrameDropped = false;
    pFacts->pszFamily = family.pszName;
    pFacts->vTables.push_back({"start-up", family.startup});
    return true;
}

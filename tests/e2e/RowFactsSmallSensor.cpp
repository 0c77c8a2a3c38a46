#include "ClassRow.h"

#include "setSmallSensor/SmallSensorFamilies.h"

// The small-sensor layer's rules: the family's window units and start
// alignment, the start registers written plainly (16 bits, low byte first, in
// sensor pixels), exposures from 1000000 us on the long-exposure path, the
// wait mode switched by the exposure setter (and kept on by the edition the
// family names).
EKR_ROW_FACTS(SmallSensor)
{
    const SmallSensorFamily* pFamily = nullptr;
    if (!FindSmallSensorEdition(strClass.c_str(), &pFamily) || !pFamily)
        return false;
    const SmallSensorFamily& family = *pFamily;
    pFacts->iColumnAlign = family.window.iWidthAlign;
    pFacts->iRowAlign = family.window.iHeightAlign;
    pFacts->iStartXAlign = family.window.iStartXAlign;
    pFacts->iStartYAlign = family.window.iStartYAlign;
    pFacts->iStartXReg = family.window.usStartXReg;
    pFacts->iStartYReg = family.window.usStartYReg;
    pFacts->bTriggerReadout = family.capture.bTriggerReadout;
    pFacts->lLongExposureUs = 1000000;
    pFacts->bWaitModeShowsPath = &edition != family.pWaitModeKept;
    return true;
}

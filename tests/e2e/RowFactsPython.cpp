#include "ClassRow.h"

#include "python/families/PythonFamilies.h"

// The PYTHON-sensor layer's rules: a region of whole units of 8 columns and 2
// rows, its start in the family's units (written into the sensor's 16-bit
// window registers, which the row does not read), no triggered frames and no
// long-exposure path.
EKR_ROW_FACTS(Python)
{
    const PythonFamily* pFamily = nullptr;
    if (!FindPythonEdition(strClass.c_str(), &pFamily) || !pFamily)
        return false;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = pFamily->iStartXAlign;
    pFacts->iStartYAlign = pFamily->iStartYAlign;
    pFacts->bTriggerReadout = pFamily->capture.bTriggerReadout;
    pFacts->lLongExposureUs = 0;
    pFacts->bFirstFrameDropped = false;
    return true;
}

#include "ClassRow.h"

#include "direct/DirectFamilies.h"

// The direct-register skeleton's rules: no FPGA (the sensor's window and the
// controller's transfer count give the frame), a region of whole units of 8
// columns and 2 rows, even starts (its 16-bit window registers are not the
// row's 8-bit sensor registers), no trigger read-out, and a long-exposure path
// above the family's threshold timed on the host with the sensor's clock
// stopped.
EKR_ROW_FACTS(Direct)
{
    const DirectFamily* family = nullptr;
    if (!FindDirectEdition(strClass.c_str(), &family) || family == nullptr)
        return false;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = 2;
    pFacts->iStartYAlign = 2;
    pFacts->bTriggerReadout = false;
    pFacts->lLongExposureUs = static_cast<long>(family->ullLongAboveUs) + 1;
    pFacts->bWaitModeOnLongPath = false;
    pFacts->bFpgaFrameSize = false;
    return true;
}

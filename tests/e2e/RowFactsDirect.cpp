#include "ClassRow.h"

#include "direct/DirectFamilies.h"
#include "direct/Family808Data.h"

// The direct-register skeleton's rules: no FPGA (the sensor's window and the
// controller's transfer count give the frame), a region of whole units of 8
// columns and 2 rows, even starts (its 16-bit window registers are not the
// row's 8-bit sensor registers), no trigger read-out, and a long-exposure path
// above the family's threshold timed on the host with the sensor's clock
// stopped (family 808's byte-register sensor: above its long-exposure
// threshold, the sensor streaming on).
EKR_ROW_FACTS(Direct)
{
    const DirectFamily* family = nullptr;
    const Direct808Family* family808 = nullptr;
    long lLongUs = 0;
    if (FindDirectEdition(strClass.c_str(), &family) && family != nullptr)
        lLongUs = static_cast<long>(family->ullLongAboveUs) + 1;
    else if (FindDirect808Edition(strClass.c_str(), &family808) && family808 != nullptr)
        lLongUs = static_cast<long>(family808->pSensor->ullLongExposureAboveUs) + 1;
    else
        return false;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = 2;
    pFacts->iStartYAlign = 2;
    pFacts->bTriggerReadout = false;
    pFacts->lLongExposureUs = lLongUs;
    pFacts->bWaitModeOnLongPath = false;
    pFacts->bFpgaFrameSize = false;
    return true;
}

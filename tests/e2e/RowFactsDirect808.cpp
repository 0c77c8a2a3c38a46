#include "ClassRow.h"

#include "direct/Family808Data.h"

// The byte-register sensor on the direct controller (family 808): no FPGA
// (the sensor's output window and the controller's transfer count give the
// frame), a region of whole units of 8 columns and 2 rows, even starts (the
// window's registers carry a border and are not the row's low-byte-first
// pairs), no trigger read-out, and a long-exposure mode above its threshold
// timed on the host.
EKR_ROW_FACTS(Direct808)
{
    const Direct808Family* family = nullptr;
    if (!FindDirect808Edition(strClass.c_str(), &family) || family == nullptr)
        return false;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = 2;
    pFacts->iStartYAlign = 2;
    pFacts->bTriggerReadout = false;
    pFacts->lLongExposureUs = static_cast<long>(family->pSensor->ullLongExposureAboveUs) + 1;
    pFacts->bWaitModeOnLongPath = false;
    pFacts->bFpgaFrameSize = false;
    return true;
}

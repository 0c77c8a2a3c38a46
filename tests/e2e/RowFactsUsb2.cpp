#include "ClassRow.h"

#include "usb2/Usb2DirectFamilies.h"

// The 818 sensor's USB 2.0 editions: the direct-register skeleton's rules
// (no FPGA, even starts, no trigger read-out, host-timed long exposures) with
// regions whose pixels are a multiple of 1024 (sizes in steps of 32), and the
// first frame of every video run thrown away.
EKR_ROW_FACTS(Usb2Direct)
{
    const DirectFamily* family = nullptr;
    if (!FindUsb2DirectEdition(strClass.c_str(), &family) || family == nullptr)
        return false;
    pFacts->iColumnAlign = 32;
    pFacts->iRowAlign = 32;
    pFacts->iStartXAlign = 2;
    pFacts->iStartYAlign = 2;
    pFacts->bTriggerReadout = false;
    pFacts->lLongExposureUs = static_cast<long>(family->ullLongAboveUs) + 1;
    pFacts->bWaitModeOnLongPath = false;
    pFacts->bFpgaFrameSize = false;
    pFacts->bFirstFrameDropped = true;
    return true;
}

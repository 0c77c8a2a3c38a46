#include "ClassRow.h"

#include "usb2sync/families/Family857Laws.h"

// The 857 camera's rules: no FPGA (the sensor's window gives the frame),
// regions of whole multiples of 1024 pixels (taken here as sides in units of
// 32), even starts in its 16-bit window registers (not the row's 8-bit sensor
// registers), no trigger read-out, and a long-exposure path from the first
// exposure of more rows than the exposure register holds at the slow speed,
// timed on the host with the sensor's clock stopped.
EKR_ROW_FACTS(Family857)
{
    if (strClass != family857::kMC.pszClass)
        return false;
    const family857::Family857& f = family857::kFamily;
    pFacts->iColumnAlign = 32;
    pFacts->iRowAlign = 32;
    pFacts->iStartXAlign = 2;
    pFacts->iStartYAlign = 2;
    pFacts->bTriggerReadout = false;
    // The shortest exposure whose rows at the slow speed pass the register
    // (11,182,082 us).
    const long long clocks = (static_cast<long long>(f.uLongAboveRows) + 1) * f.usSlowLine + f.iExposureClockLead;
    const long us = static_cast<long>((clocks + f.iSlowClkMHz - 1) / f.iSlowClkMHz);
    pFacts->lLongExposureUs = us;
    pFacts->bWaitModeOnLongPath = false;
    pFacts->bFpgaFrameSize = false;
    return true;
}

#include "ClassRow.h"

#include "FrameBufferFamilies.h"

// The frame-buffer skeleton's rules: a region of whole units of 8 columns and
// 2 rows (sensor pixels), exposures above 999999 us on the long-exposure path.
EKR_ROW_FACTS(FrameBuffer)
{
    const FrameBufferFamily* pFamily = nullptr;
    if (!FindFrameBufferEdition(strClass.c_str(), &pFamily) || !pFamily)
        return false;
    const FrameBufferFamily& family = *pFamily;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = family.window.iStartXAlign;
    pFacts->iStartYAlign = family.window.iStartYAlign;
    // The window start registers are read as 16 bits, low byte first, at
    // the start in sensor pixels; a family that writes them otherwise (high
    // byte first, the start scaled or moved, run-time writes redirected, a sensor that
    // centres and places its window itself) is not read.
    const bool bPlainStart = !family.window.bHighByteAtLower && family.window.iStartYMul <= 1 &&
                             family.window.iStartXMul <= 1 && family.window.iStartXAdd == 0 &&
                             family.window.iStartYAdd == 0 && family.usRedirectReg == 0 &&
                             !family.window.bAlwaysCentre;
    pFacts->iStartXReg = bPlainStart ? family.window.usStartXReg : -1;
    pFacts->iStartYReg = bPlainStart ? family.window.usStartYReg : -1;
    pFacts->bTriggerReadout = family.bTriggerReadout;
    pFacts->lLongExposureUs = 1000000;
    pFacts->bWaitModeBySetter = !family.bLongModeByThread;
    pFacts->bFirstFrameDropped = false;
    // Family 826 chooses its read-out by the bin: the sensor bins 2 x 2 at bins 2 and 4.
    pFacts->bSensorBinsEven = &family == &family826::kFamily;
    return true;
}

#include "ClassRow.h"

#include "framebuffer/families/FrameBufferFamilies.h"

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
    pFacts->bNoOffsetRegister = family.bNoOffsetRegister;
    // Family 826 chooses its read-out by the bin: the sensor bins 2 x 2 at bins 2 and 4.
    pFacts->bSensorBinsEven = &family == &family826::kFamily;
    // The start-up table (an edition without the frame buffer may have its
    // own); the mode tables of families 820, 801 and 826, which their own
    // code writes (the skeleton's mode writes are fixed rows, not tables).
    pFacts->pszFamily = family.pszName;
    const bool bNoDdrStartup = !edition.bFrameBuffer && family.startupNoDdr.iCount > 0;
    pFacts->vTables.push_back({"start-up", bNoDdrStartup ? family.startupNoDdr : family.startup});
    if (&family == &family820::kFamily) {
        pFacts->vTables.push_back({"full read-out", family820::kModeFull});
        pFacts->vTables.push_back({"2 x 2 read-out", family820::kModeBin2});
    }
    const sensor801::Family* pSensor801 = &family == &family801::kFamily   ? &family801::kSensor
                                          : &family == &family826::kFamily ? &family826::kSensor
                                                                           : nullptr;
    for (int r = 0; pSensor801 && r < pSensor801->iReadouts; r++) {
        const sensor801::Readout& readout = pSensor801->aReadouts[r];
        const std::string strReadout = "read-out " + std::to_string(r);
        if (readout.aTable[edition.bFrameBuffer ? 1 : 0].iCount > 0)
            pFacts->vTables.push_back({strReadout, readout.aTable[edition.bFrameBuffer ? 1 : 0]});
        pFacts->vTables.push_back({strReadout + " normal", readout.modeNormal});
        pFacts->vTables.push_back({strReadout + " high speed", readout.modeHighSpeed});
    }
    return true;
}

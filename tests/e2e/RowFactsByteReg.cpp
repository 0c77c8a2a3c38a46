#include "ClassRow.h"

#include "bytereg/families/ByteRegFamilies.h"

// The byte-register skeleton's rules: a region of whole units of 8 columns and
// 2 rows, even starts (the sensor's offsets are counted from its right edge
// and not read), no trigger read-out; a long-exposure path only where the
// family has a threshold, and then timed on the host (the FPGA's wait mode
// stays off).
EKR_ROW_FACTS(ByteReg)
{
    const ByteRegFamily* family = nullptr;
    if (!FindByteRegEdition(strClass.c_str(), &family) || family == nullptr)
        return false;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = 2;
    pFacts->iStartYAlign = 2;
    pFacts->bTriggerReadout = false;
    pFacts->lLongExposureUs =
        family->ullLongExposureAboveUs > 0 ? static_cast<long>(family->ullLongExposureAboveUs) + 1 : 0;
    pFacts->bWaitModeOnLongPath = false;
    pFacts->bNoOffsetRegister = family->usBlackLevelReg == 0;
    // The read-out modes' tables (the sensor's start-up tables), the high
    // speed one where the edition lists the control.
    pFacts->pszFamily = family->pszName;
    const char* const apszModes[BR_MODE_COUNT] = {"normal", "high speed"};
    for (int m = 0; m < BR_MODE_COUNT; m++)
        if (ByteRegHasMode(*family, m) && (m == BR_MODE_NORMAL || edition.bCtrlHighSpeed))
            pFacts->vTables.push_back({apszModes[m], family->aModes[m].table});
    return true;
}

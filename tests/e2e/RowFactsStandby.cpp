#include "ClassRow.h"

#include "standby/families/StandbyFamilies.h"

// The standby skeleton's rules: a region of whole units of 8 columns and 2
// rows, the start column in 16-column units; its start registers hold the
// column / 16 and the row with an offset, so they are not read.
EKR_ROW_FACTS(Standby)
{
    const StandbyFamily* pFamily = nullptr;
    if (!FindStandbyEdition(strClass.c_str(), &pFamily) || !pFamily)
        return false;
    const StandbyFamily& family = *pFamily;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = family.window.iStartXAlign;
    pFacts->iStartYAlign = family.window.iStartYAlign;
    pFacts->bTriggerReadout = family.board.bTriggerReadout;
    pFacts->lLongExposureUs = 1000000;
    // The start-up table (where the fast board has one of its own, the
    // board decides which) and the tables of the read-out modes the edition's
    // controls reach (high speed where every board has it; the sensor's bins
    // where the hardware bin is a control).
    pFacts->pszFamily = family.pszName;
    if (family.startupFast.iCount == 0)
        pFacts->vTables.push_back({"start-up", family.startup});
    const char* const apszModes[SB_MODE_COUNT] = {"full", "full high speed", "2 x 2", "3 x 3"};
    for (int m = 0; m < SB_MODE_COUNT; m++) {
        const bool bHighSpeed = m == SB_MODE_FULL_HS, bSensorBin = m == SB_MODE_BIN2 || m == SB_MODE_BIN3;
        if (family.aModes[m].table.iCount == 0 || (bHighSpeed && (family.bHighSpeedFastOnly || !edition.bCtrlHighSpeed)) ||
            (bSensorBin && !edition.bCtrlHardwareBin) || (m == SB_MODE_BIN3 && !family.bSensorBin3))
            continue;
        pFacts->vTables.push_back({apszModes[m], family.aModes[m].table});
    }
    return true;
}

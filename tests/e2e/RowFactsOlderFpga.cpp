#include "ClassRow.h"

#include "olderfpga/families/OlderFpgaFamilies.h"

// The older-FPGA layer's rules: a region of whole units of 8 columns and 2
// rows, its start in 4 columns and 2 rows at the plain window-start registers,
// no triggered frames, exposures from the family's threshold on the
// long-exposure path, entered by the exposure setter.
EKR_ROW_FACTS(OlderFpga)
{
    const OlderFpgaFamily* pFamily = nullptr;
    if (!FindOlderFpgaEdition(strClass.c_str(), &pFamily) || !pFamily)
        return false;
    const OlderFpgaFamily& family = *pFamily;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = 4;
    pFacts->iStartYAlign = 2;
    // (A window whose start is the FPGA's has no start registers in the sensor.)
    pFacts->iStartXReg = family.regs.usStartColumn == kOfNoRegister ? -1 : family.regs.usStartColumn;
    pFacts->iStartYReg = family.regs.usStartRow == kOfNoRegister ? -1 : family.regs.usStartRow;
    pFacts->bTriggerReadout = family.capture.bTriggerReadout;
    pFacts->lLongExposureUs =
        family.ullLongExpUs == kOfNoLongExposure ? 0 : static_cast<long>(family.ullLongExpUs);
    pFacts->bWaitModeBySetter = true;
    pFacts->bFirstFrameDropped = false;
    // The start-up table and the read-out modes' tables where the sensor has
    // them and the edition's controls reach them.
    pFacts->pszFamily = family.pszName;
    pFacts->vTables.push_back({"start-up", family.startup});
    const char* const apszModes[OF_MODE_COUNT] = {"normal", "high speed", "hardware bin"};
    const bool abReached[OF_MODE_COUNT] = {true, edition.bCtrlHighSpeed, edition.bCtrlHardwareBin};
    for (int m = 0; m < OF_MODE_COUNT; m++)
        if (family.aModes[m].table.iCount > 0 && abReached[m])
            pFacts->vTables.push_back({apszModes[m], family.aModes[m].table});
    return true;
}

#include "ClassRow.h"

#include <numeric>

#include "camreg/families/CamRegFamilies.h"

// The camera-register skeleton's rules: a region of whole units of 8 columns
// and 2 rows (sensor pixels); the window start is written to the sensor's 16-bit
// camera registers with an offset (not read); exposures from the family's
// threshold on a USB 3 host take the long-exposure path, where the FPGA waits
// for the trigger signal once the capture thread runs the exposure.
EKR_ROW_FACTS(CamReg)
{
    const CamRegFamily* pFamily = nullptr;
    if (!FindCamRegEdition(strClass.c_str(), &pFamily) || !pFamily)
        return false;
    const CamRegFamily& family = *pFamily;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = family.iStartXAlign * family.iStartXAlignBin3 / std::gcd(family.iStartXAlign, family.iStartXAlignBin3);
    pFacts->iStartYAlign = family.iStartYAlign;
    pFacts->bTriggerReadout = true;
    pFacts->lLongExposureUs = edition.bFrameBuffer ? family.iLongExpUsDdr : family.aiLongExpUs[CR_HOST_USB3];
    pFacts->bWaitModeBySetter = false;
    // The start-up table and the tables of the read-out modes the edition's
    // controls reach, in 16-bit camera registers.
    pFacts->pszFamily = family.pszName;
    pFacts->vTables.push_back({"start-up", family.startup, sim::kReqWriteReg16});
    const char* const apszModes[CR_MODE_COUNT] = {"12-bit", "10-bit", "2 x 2", "3 x 3"};
    const bool abReached[CR_MODE_COUNT] = {true, edition.bCtrlHighSpeed, edition.bCtrlHardwareBin,
                                           edition.bCtrlHardwareBin};
    for (int m = 0; m < CR_MODE_COUNT; m++)
        if (family.aModes[m].table.iCount > 0 && abReached[m])
            pFacts->vTables.push_back({apszModes[m], family.aModes[m].table, sim::kReqWriteReg16});
    return true;
}

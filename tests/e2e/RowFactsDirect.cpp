#include "ClassRow.h"

#include "direct/families/DirectFamilies.h"
#include "bytereg/families/Family808Data.h"
#include "direct/families/Usb2DirectFamilies.h"

namespace {

// The direct-register skeleton's rules: no FPGA (the sensor's window and the
// controller's transfer count give the frame), a region of whole units of 8
// columns and 2 rows, even starts (its 16-bit window registers are not the
// row's 8-bit sensor registers), no trigger read-out, and a long-exposure path
// above the family's threshold (lLongUs) timed on the host with the sensor's
// clock stopped (family 808's byte-register sensor: above its long-exposure
// threshold, the sensor streaming on).
void DirectFacts(long lLongUs, RowFacts* pFacts)
{
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = 2;
    pFacts->iStartYAlign = 2;
    pFacts->bTriggerReadout = false;
    pFacts->lLongExposureUs = lLongUs;
    pFacts->bWaitModeOnLongPath = false;
    pFacts->bFpgaFrameSize = false;
}

} // namespace

EKR_ROW_FACTS(Direct)
{
    const DirectFamily* family = nullptr;
    const Direct808Family* family808 = nullptr;
    if (FindDirectEdition(strClass.c_str(), &family) && family != nullptr) {
        DirectFacts(static_cast<long>(family->ullLongAboveUs) + 1, pFacts);
        // The sensor's start-up table, in 16-bit registers.
        pFacts->pszFamily = family->pSensor->pszName;
        pFacts->vTables.push_back({"start-up", family->pSensor->startup, sim::kReqWriteReg16});
    } else if (FindDirect808Edition(strClass.c_str(), &family808) && family808 != nullptr) {
        DirectFacts(static_cast<long>(family808->pSensor->ullLongExposureAboveUs) + 1, pFacts);
        // The byte-register sensor's start-up table.
        pFacts->pszFamily = family808->pSensor->pszName;
        pFacts->vTables.push_back({"start-up", family808->pSensor->aModes[BR_MODE_NORMAL].table});
    } else {
        return false;
    }
    return true;
}

// The same layer on the USB 2.0 controller (the 818 sensor's USB 2.0
// editions): regions whose pixels are a multiple of 1024 (sizes in steps of
// 32), and the first frame of every video run thrown away.
EKR_ROW_FACTS(Usb2Direct)
{
    const DirectFamily* family = nullptr;
    if (!FindUsb2DirectEdition(strClass.c_str(), &family) || family == nullptr)
        return false;
    DirectFacts(static_cast<long>(family->ullLongAboveUs) + 1, pFacts);
    pFacts->pszFamily = family->pSensor->pszName;
    pFacts->vTables.push_back({"start-up", family->pSensor->startup, sim::kReqWriteReg16});
    pFacts->iColumnAlign = 32;
    pFacts->iRowAlign = 32;
    pFacts->bFirstFrameDropped = true;
    return true;
}

#include "ClassRow.h"

#include <numeric>

#include "smallsensor/families/SmallSensorLayerFamilies.h"

// The small-sensor layer's rules: the family's window units and start
// alignment, the start registers written plainly (16 bits, low byte first, in
// sensor pixels), exposures from 1000000 us on the long-exposure path, the
// wait mode switched by the exposure setter or, where the family says, by the
// capture thread for each long exposure (kept on by the edition the family
// names, left off on a USB 3 host by the plain editions of a family
// that says so), the first row of an image from below where the family says.
EKR_ROW_FACTS(SmallSensor)
{
    const SmallSensorFamily* pFamily = nullptr;
    if (!FindSmallSensorLayerEdition(strClass.c_str(), &pFamily) || !pFamily)
        return false;
    const SmallSensorFamily& family = *pFamily;
    pFacts->iColumnAlign = family.window.iWidthAlign;
    pFacts->iRowAlign = family.window.iHeightAlign;
    // Where the output rows themselves must come in whole groups, the sensor
    // rows do at every bin the edition offers.
    for (int i = 0; i < 16 && edition.acBins[i] > 0; i++)
        pFacts->iRowAlign = std::lcm(pFacts->iRowAlign, family.window.iOutputHeightAlign * edition.acBins[i]);
    pFacts->iStartXAlign = family.window.iStartXAlign;
    pFacts->iStartYAlign = family.window.iStartYAlign;
    pFacts->iStartXReg = family.window.usStartXReg;
    pFacts->iStartYReg = family.window.usStartYReg;
    pFacts->bTriggerReadout = family.capture.bTriggerReadout;
    pFacts->lLongExposureUs = 1000000;
    pFacts->bWaitModeShowsPath = &edition != family.pWaitModeKept;
    pFacts->bFirstRowFromBelow = family.bFirstRowFromBelow;
    // The row's cameras sit on a USB 3 host port.
    pFacts->bWaitModeOnLongPath = edition.bFrameBuffer || !family.exposure.bNoWaitModeOnUsb3;
    // Where entering the mode writes nothing, the capture thread switches it.
    pFacts->bWaitModeBySetter = !family.exposure.bLongModeByThread;
    pFacts->pszFamily = family.pszName;
    pFacts->vTables.push_back({"start-up", family.startup});
    return true;
}

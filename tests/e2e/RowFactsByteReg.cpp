#include "ClassRow.h"

#include "ownregister/OwnRegisterFamilies.h"

// The byte-register skeleton's rules: a region of whole units of 8 columns and
// 2 rows, even starts (the sensor's offsets are counted from its right edge
// and not read), no trigger read-out and no long-exposure path.
EKR_ROW_FACTS(ByteReg)
{
    if (!FindByteRegEdition(strClass.c_str()))
        return false;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = 2;
    pFacts->iStartYAlign = 2;
    pFacts->bTriggerReadout = false;
    pFacts->lLongExposureUs = 0;
    return true;
}

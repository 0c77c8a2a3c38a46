#include "ClassRow.h"

#include <numeric>

#include "frontend/families/FrontEndFamilies.h"

// The analog-front-end skeleton's rules: a region of whole units of 8 columns
// and 2 rows, starts aligned to the family's units (at every bin a multiple
// of both the bin 3 unit and the others), trigger read-out, the long-exposure
// path above the family's threshold, switched by the setter.
EKR_ROW_FACTS(FrontEnd)
{
    const FrontEndFamily* family = nullptr;
    if (!FindFrontEndEdition(strClass.c_str(), &family) || family == nullptr)
        return false;
    pFacts->iColumnAlign = 8;
    pFacts->iRowAlign = 2;
    pFacts->iStartXAlign = family->iStartXAlign * family->iStartXAlignBin3 /
                           std::gcd(family->iStartXAlign, family->iStartXAlignBin3);
    pFacts->iStartYAlign = family->iStartYAlign;
    pFacts->bTriggerReadout = true;
    pFacts->lLongExposureUs = static_cast<long>(family->ullLongExposureAboveUs) + 1;
    pFacts->bWaitModeBySetter = true;
    return true;
}

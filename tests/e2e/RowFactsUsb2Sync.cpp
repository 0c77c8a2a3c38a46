#include "ClassRow.h"

#include "usb2sync/families/Usb2SyncFamilies.h"

// The synchronous USB 2.0 families' rules: no FPGA (the sensor's window gives
// the frame), regions of any size, even starts, no trigger read-out, and a
// long-exposure path timed on the host with the sensor's clock stopped, whose
// shortest exposure at the full width and 24 MHz (the slower clock, at which
// every region is on the path too) the families' laws give; the 854 and 855
// colour cameras balance colour in the read-out's tables, and the 854 and 855
// read-out puts back only the head's four bytes, from byte offset 4 x width.
namespace {

constexpr int kSlowClockMHz = 24;

// The shortest exposure above the row limit at this line and clock.
long ShortestAbove854(int line)
{
    const long long clocks = static_cast<long long>(family854::kLongRowsAbove + 1) * line + family854::kClockLess;
    return static_cast<long>((clocks + kSlowClockMHz - 1) / kSlowClockMHz);
}

long ShortestAbove856(int width)
{
    const long long clocks = static_cast<long long>(family856::kLongRowsAbove + 1) * family856::LineLength(width) -
                             family856::kExposureClocksAdd;
    return static_cast<long>((clocks + kSlowClockMHz - 1) / kSlowClockMHz);
}

} // namespace

EKR_ROW_FACTS(Usb2Sync)
{
    const family854::Family854* f854 = nullptr;
    const family856::Family856* f856 = nullptr;
    if (FindEditionIn(kFamilies854, strClass.c_str(), &f854) && f854)
        pFacts->lLongExposureUs = ShortestAbove854(family854::LineLength(*f854, edition.iMaxWidth));
    else if (FindEditionIn(kFamilies856, strClass.c_str(), &f856) && f856)
        pFacts->lLongExposureUs = ShortestAbove856(edition.iMaxWidth);
    else
        return false;
    pFacts->iStartXAlign = 2;
    pFacts->iStartYAlign = 2;
    pFacts->bTriggerReadout = false;
    pFacts->bWaitModeOnLongPath = false;
    pFacts->bFpgaFrameSize = false;
    pFacts->bSoftwareWB = f854 != nullptr;
    pFacts->bHeadWordOnly = f854 != nullptr;
    return true;
}

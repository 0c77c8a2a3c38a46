#include "SimFrameBuffer.h"

#include "setA/SetAFamilies.h"

namespace sim {

CameraProfile FrameBufferProfile(const char* pszClass, bool bUsb3Host)
{
    CameraProfile p = ProfileFor(pszClass);
    const FrameBufferFamily* family = nullptr;
    const FrameBufferEdition* edition = FindFrameBufferEdition(pszClass, &family);
    if (!edition || !family)
        return p;

    p.strName = edition->pszName;
    p.bUsb3Host = bUsb3Host;
    p.ucBoardType = kFrameBufferBoardType;
    p.bDdr = edition->bFrameBuffer;
    p.eThermometer = Thermometer::TMP100;
    p.eCooler = edition->bCooled ? CoolerDrive::Dac : CoolerDrive::None;
    p.eFrameFormat = FrameFormat::Fpga;
    p.dFrameIntervalUs = 0; // from the VMAX and line length that the class programs
    p.uSensorClockKHz = static_cast<unsigned>(family->iSensorClkKHz);
    return p;
}

} // namespace sim

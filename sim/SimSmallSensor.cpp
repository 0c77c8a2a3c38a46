#include "SimSmallSensor.h"

#include "SimFrameBuffer.h"
#include "setSmallSensor/SmallSensorFamilies.h"

namespace sim {

bool IsSmallSensorClass(const char* pszClass)
{
    return FindSmallSensorEdition(pszClass) != nullptr;
}

CameraProfile SmallSensorProfile(const char* pszClass, bool bUsb3Host)
{
    const SmallSensorFamily* family = nullptr;
    const CameraRecord* edition = FindSmallSensorEdition(pszClass, &family);
    if (!edition || !family)
        return ProfileFor(pszClass);
    CameraProfile p = ProfileOfRecord(edition, bUsb3Host && edition->bUSB3Camera);
    p.ucBoardType = kSmallSensorBoardType;
    p.dFrameIntervalUs = 0; // from the VMAX and line length that the class programs
    if (edition->bFrameBuffer) {
        p.uSensorClockKHz = static_cast<unsigned>(family->ddrNormal.iKHz);
        return p;
    }
    // Without the frame buffer the speed code in bits 0..3 of the speed
    // register and the window mode (the sensor's own binning) select the
    // clock of a read-out mode.
    p.fnSensorClockKHz = [family](const Camera& cam) -> unsigned {
        const int code = cam.SensorReg(family->usSpeedReg) & 0x0F;
        const unsigned char window = cam.SensorReg(family->window.usModeReg);
        for (const SmallSensorMode& m : family->aModes)
            if (m.clock.iSpeedCode == code && m.ucWindowMode == window)
                return static_cast<unsigned>(m.clock.iKHz);
        return static_cast<unsigned>(family->aModes[SS_MODE_NORMAL].clock.iKHz);
    };
    return p;
}

} // namespace sim

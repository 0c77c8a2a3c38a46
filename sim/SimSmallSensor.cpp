#include "SimSmallSensor.h"

#include "SimFrameBuffer.h"
#include "smallsensor/families/SmallSensorLayerFamilies.h"

namespace sim {

std::optional<CameraProfile> SmallSensorProfile(const char* pszClass, const ProfileOptions& options)
{
    const SmallSensorFamily* family = nullptr;
    const CameraRecord* edition = FindSmallSensorLayerEdition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;
    // A USB 2 camera runs a USB 2 link whatever the port.
    ProfileOptions link = options;
    link.bUsb3Host = options.bUsb3Host && edition->bUSB3Camera;
    CameraProfile p = RecordProfile(*edition, link);
    // A family without trigger read-out has a board that reports no trigger modes.
    p.ucBoardType = family->capture.bTriggerReadout ? kSmallSensorBoardType : kPlainBoardType;
    if (edition->bFrameBuffer) {
        p.uSensorClockKHz = static_cast<unsigned>(family->ddrNormal.iKHz);
        return p;
    }
    // Without the frame buffer the speed code in bits 0..3 of the speed
    // register and the window mode (the sensor's own binning) select the
    // clock of a read-out mode.
    p.fnFrameIntervalUs = [family](const Camera& cam) -> double {
        const int code = cam.SensorReg(family->usSpeedReg) & family->ucSpeedCodeMask;
        const bool hasWindowMode = family->window.usModeReg != kNoSensorReg;
        const unsigned char window = hasWindowMode ? cam.SensorReg(family->window.usModeReg) : 0;
        double clockKHz = family->aModes[SS_MODE_NORMAL].clock.iKHz;
        for (const SmallSensorMode& m : family->aModes)
            if (m.clock.iSpeedCode == code && (!hasWindowMode || m.ucWindowMode == window)) {
                clockKHz = m.clock.iKHz;
                break;
            }
        return cam.FpgaValue(kFpgaVmax, 3) * static_cast<double>(cam.FpgaValue(kFpgaHmax, 2)) * 1000.0 / clockKHz;
    };
    return p;
}

} // namespace sim

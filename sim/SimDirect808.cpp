#include "SimDirect808.h"

#include "SimDirect.h"
#include "bytereg/ByteRegSensor.h"
#include "bytereg/families/Family808Data.h"

namespace sim {

namespace {

// A 2-byte sensor value, most significant byte at reg.
unsigned Pair(const Camera& cam, uint16_t reg)
{
    return static_cast<unsigned>(cam.SensorReg(reg)) << 8 | cam.SensorReg(static_cast<uint16_t>(reg + 1));
}

} // namespace

std::optional<CameraProfile> Direct808Profile(const char* pszClass, const ProfileOptions& options)
{
    const Direct808Family* family = nullptr;
    const CameraRecord* edition = FindDirect808Edition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;
    CameraProfile p = NoFpgaRecordProfile(*edition, options);
    p.eThermometer = Thermometer::TMP100; // the board's, on the temperature request
    const ByteRegFamily& s = *family->pSensor;
    p.fnFrameBytes = [](const Camera& cam) {
        return static_cast<size_t>(Pair(cam, SENSOR_REG_WIN_WIDTH)) * Pair(cam, SENSOR_REG_WIN_HEIGHT) *
               (cam.Output16() ? 2 : 1);
    };
    p.fnFrameIntervalUs = [&s](const Camera& cam) {
        const double lineUs = Pair(cam, SENSOR_REG_LINE_LENGTH) * static_cast<double>(s.iPkgPerLine) /
                              s.aModes[BR_MODE_NORMAL].dPkgPerUs;
        return Pair(cam, SENSOR_REG_FRAME_LENGTH) * lineUs;
    };
    p.bFrameClockFromGate = true; // the sensor streams on its own: a long frame is due an exposure after its start
    p.fnStreamGate = [](const Camera& cam) {
        return cam.StreamStarted() && cam.SensorReg(SENSOR_REG_STREAM) == 1;
    };
    return p;
}

} // namespace sim

#include "SimByteReg.h"

#include "SimFrameBuffer.h"
#include "bytereg/ByteRegSensor.h"
#include "bytereg/families/ByteRegFamilies.h"

namespace sim {

namespace {

// The read-out mode of a byte-register sensor whose FPGA takes the line
// length: the mode whose short or long FPGA line length the FPGA holds (the
// normal mode when none does).
const ByteRegMode& ModeByFpgaLine(const ByteRegFamily& f, unsigned fpgaHmax)
{
    for (int m = 0; m < BR_MODE_COUNT; m++)
        if (ByteRegHasMode(f, m) &&
            (fpgaHmax == static_cast<unsigned>(f.aModes[m].iFpgaHmaxShort) ||
             fpgaHmax == static_cast<unsigned>(f.aModes[m].iFpgaHmaxLong)))
            return f.aModes[m];
    return f.aModes[BR_MODE_NORMAL];
}

} // namespace

// The simulated camera of a byte-register class: the record's camera (no
// trigger read-out) whose frames are the frame length times the line the
// sensor's line-length register gives at the clock of the sensor's mode. The
// frame length is the sensor's register, or the FPGA's VMAX for a family whose
// FPGA takes the timing (its line length then tells the mode). Frames flow
// while the stream is started, the FPGA runs and the sensor streams
// (0x0100 = 1).
std::optional<CameraProfile> ByteRegProfile(const char* pszClass, const ProfileOptions& options)
{
    const ByteRegFamily* family = nullptr;
    const CameraRecord* edition = FindByteRegEdition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;
    CameraProfile p = RecordProfile(*edition, options);
    p.ucBoardType = kPlainBoardType;
    p.uSensorClockKHz = static_cast<unsigned>(family->iSensorClkKHz);
    const ByteRegFamily& f = *family;
    p.fnFrameIntervalUs = [&f](const Camera& cam) {
        auto pair = [&cam](uint16_t reg) { return cam.SensorReg(reg) << 8 | cam.SensorReg(reg + 1); };
        const double line = pair(SENSOR_REG_LINE_LENGTH) * static_cast<double>(f.iPkgPerLine);
        if (!f.bFpgaTiming)
            return pair(SENSOR_REG_FRAME_LENGTH) * line / f.aModes[BR_MODE_NORMAL].dPkgPerUs;
        const ByteRegMode& mode = ModeByFpgaLine(f, cam.FpgaValue(kFpgaHmax, 2));
        return cam.FpgaValue(kFpgaVmax, 3) * line / mode.dPkgPerUs;
    };
    p.fnStreamGate = [](const Camera& cam) {
        return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kCtrlStop) && cam.SensorReg(SENSOR_REG_STREAM) == 1;
    };
    return p;
}

} // namespace sim

#include "SimDirect.h"

#include <algorithm>

#include "SimFrameBuffer.h"
#include "direct/families/DirectFamilies.h"

namespace sim {

namespace {

// The sensor's reference clock, MHz (the slow mode's clock), the clock a
// USB 2.0 controller feeds the PLL, and the gain-control bit of the slow mode.
constexpr double kReferenceMHz = 24.0;
constexpr double kControllerClockMHz = 48.0;
constexpr uint16_t kSlowModeBit = 0x4000;

// The pixel clock the sensor's registers give, MHz (0: not programmed).
double PixelClockMHz(const Camera& cam, const DirectRegisters& r, double inputMHz)
{
    if (cam.CameraReg(r.usGainCtrl) & kSlowModeBit)
        return kReferenceMHz;
    const unsigned pre = cam.CameraReg(r.usPreDiv), pix = cam.CameraReg(r.usPixDiv), sys = cam.CameraReg(r.usSysDiv);
    if (pre == 0 || pix == 0 || sys == 0)
        return 0;
    return inputMHz * cam.CameraReg(r.usPllMult) / (static_cast<double>(pre) * pix * sys);
}

} // namespace

size_t RegisterSpan(const Camera& cam, uint16_t start, uint16_t end)
{
    const long long n = static_cast<long long>(cam.CameraReg(end)) - cam.CameraReg(start) + 1;
    return n > 0 ? static_cast<size_t>(n) : 0;
}

CameraProfile NoFpgaRecordProfile(const CameraRecord& edition, const ProfileOptions& options)
{
    CameraProfile p = RecordProfile(edition, options);
    p.ucBoardType = 0; // no FPGA: nothing answers the board read
    p.usFpgaModel = 0;
    p.ucFpgaVersion0 = p.ucFpgaVersion1 = 0;
    p.bDdr = false;
    p.ucFanAdjust = 0;
    p.bPacked12In16 = edition.eSample16 == RecordSample16::SwappedHigh12;
    return p;
}

std::optional<CameraProfile> DirectProfile(const char* pszClass, const ProfileOptions& options)
{
    const DirectFamily* family = nullptr;
    const CameraRecord* edition = FindDirectEdition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;
    return DirectProfileOf(*edition, *family, options);
}

CameraProfile DirectProfileOf(const CameraRecord& rEdition, const DirectFamily& rFamily, const ProfileOptions& options)
{
    const DirectFamily* family = &rFamily;
    CameraProfile p = NoFpgaRecordProfile(rEdition, options);
    const DirectSensor& s = *family->pSensor;
    // (The row registers count from the sensor's second dark row: both
    // hold the row + 2, and the span is the same.)
    p.fnFrameBytes = [&s](const Camera& cam) {
        const size_t columns = RegisterSpan(cam, s.regs.usColStart, s.regs.usColEnd);
        const size_t rows = RegisterSpan(cam, s.regs.usRowStart, s.regs.usRowEnd);
        return columns * rows * (cam.Output16() ? 2 : 1);
    };
    const double inputMHz = family->bControllerClock ? kControllerClockMHz : kReferenceMHz;
    p.fnFrameIntervalUs = [&s, inputMHz](const Camera& cam) {
        const double clk = PixelClockMHz(cam, s.regs, inputMHz);
        if (clk <= 0)
            return 0.0;
        const unsigned lines = std::max(cam.CameraReg(s.regs.usFrameLines), cam.CameraReg(s.regs.usExposure));
        return lines * static_cast<double>(cam.CameraReg(s.regs.usLineLength)) / clk;
    };
    p.fnStreamGate = [&s](const Camera& cam) {
        return cam.StreamStarted() && cam.SensorClockOn() && (cam.CameraReg(s.regs.usControl) & s.usCtrlStreamingBit);
    };
    return p;
}

} // namespace sim

// CDirect808Camera: start-up, region, clock, bandwidth, exposure, gain,
// offset, thermometer, image read-out and the capture hooks of the
// byte-register sensor on the direct controller; the class of family 808.
#include "bytereg/families/Camera808.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "EKRLog.h"
#include "linuxstubs.h"
#include "bytereg/ByteRegLaws.h"
#include "bytereg/ByteRegSensor.h"
#include "common/EditionClass.h"
#include "common/ImageReadout.h"
#include "direct/DirectCapture.h"
#include "bytereg/families/Direct808Laws.h"

namespace {

// The direct controller's capture cycle; the frame of a long exposure is read
// with 2000 ms for its first transfer and 500 ms for each further one, while
// the pass's wait value (a failed read's log, the bandwidth step) is 1000 ms;
// the read and each long video frame delivered are logged.
constexpr CaptureProfile k808CaptureProfile = [] {
    CaptureProfile p = kDirectCaptureProfile;
    p.uLongExposureFrameWaitMs = 2000;
    p.uLongXferWaitMs = 500;
    p.uLongNamedWaitMs = 1000;
    p.bLongReadMessages = true;
    return p;
}();

// The byte-register sensors' long exposure: the sensor streams on with a frame
// length that covers the exposure; the host sleeps up to 1,000,999 us in whole
// ms, longer ones the exposure less 1 s in 500 ms steps that a stop or a new
// exposure ends, then the rest. No "wait:" line.
constexpr LongExposureTimeline k808LongExposure = [] {
    LongExposureTimeline t = kDirectLongExposure;
    t.iLeadMs = 1000;
    t.iLastPauseLessMs = -1;
    t.bWaitMessage = false;
    return t;
}();

// After the clock's pause of twice the exposure, ms.
constexpr unsigned int kClockSettleMs = 10;

// 16-bit frames are dithered below this gain.
constexpr int kDitherGainLimit = 100;

} // namespace

CDirect808Camera::CDirect808Camera(const Direct808Family& family, const CameraRecord& e)
    : ByteReg(*family.pSensor, e, k808CaptureProfile, k808LongExposure), pFamily(&family),
      iDataBudget(family.iDataBudgetLoad), uDitherSeed(std::random_device{}())
{
    // The controller sends the high 8 bits of a 16-bit sample first: auto
    // exposure reads them there.
    this->bSample16HighInByte0 = true;
    // A saved clock the over-clock cannot give would stand until an exposure
    // short enough to set the clock (and a clock of 0 would divide by zero):
    // the base clock replaces it.
    if (!Direct808ClockValid(family, this->iCMOSClk))
        this->iCMOSClk = family.iBaseClkMHz;
    bDither = this->iGain < kDitherGainLimit;
}

// ===========================================================================
// Start-up
// ===========================================================================

bool CDirect808Camera::InitCamera()
{
    if (!this->BeginControllerInit())
        return false;
    {
        std::lock_guard<CMutex> lock(this->mtxUsb);
        this->WriteSensorList(pFamily->pSensor->aModes[BR_MODE_NORMAL].table, false); // the sensor streams after it
    }
    GetSensorTempInside();
    this->FinishInit(); // the controls, the clock, the bandwidth, the gain and the exposure anew
    return true;
}

// ===========================================================================
// Streaming
// ===========================================================================

bool CDirect808Camera::StartSensorStreaming()
{
    return this->WriteSensor(SENSOR_REG_STREAM, 1);
}

bool CDirect808Camera::StopSensorStreaming()
{
    return this->WriteSensor(SENSOR_REG_STREAM, 0);
}

// ===========================================================================
// Region
// ===========================================================================

bool CDirect808Camera::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    if (!this->RegionWithinSensor(width, height, bin, type))
        return false;
    DbgPrint(-1, "SetResolution", "SetResolution w:%d, h:%d, b:%d, t:%d\n", width, height, bin, static_cast<int>(type));
    if (!this->RegionFits(width, height, bin, type, false))
        return false;
    this->StoreCentredRegion(width, height, bin, type);
    SetOutput16Bits(IsOutput16(type));
    std::lock_guard<CMutex> lock(this->mtxUsb);
    this->SetTransferCount(width * height * bin * bin * (this->bOutput16Bits ? 2 : 1));
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    this->WriteSensorValue(SENSOR_REG_WIN_HEIGHT, static_cast<unsigned long>(bin * height), 2);
    this->WriteSensorValue(SENSOR_REG_WIN_WIDTH, static_cast<unsigned long>(bin * width), 2);
    return true;
}

bool CDirect808Camera::Cam_SetResolution()
{
    DbgPrint(-1, "Cam_SetResolution", "SetResolution!\n");
    return true;
}

int CDirect808Camera::SetOutput16Bits(bool on)
{
    return this->SwitchControllerOutput(on);
}

bool CDirect808Camera::SetStartPos(int x, int y)
{
    DbgPrint(-1, "SetStartPos", "SetStartPos x:%d, y:%d, w:%d, h:%d\n", x, y, this->iWidth, this->iHeight);
    // Even starts (StoreStart: none below zero, clamped to the sensor).
    this->StoreStart(x, y, 2, 2);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const bool running = this->IsCaptureRunning();
    if (running)
        StopSensorStreaming();
    const int columns = this->iBin * this->iWidth, rows = this->iBin * this->iHeight;
    const long long vmax = Direct808RegionVmax(*pFamily, this->lExposure, this->usPkg, rows);
    const int c = (this->iMaxWidth + pFamily->iWindowExtra - columns) / 2;
    const int r = (this->iMaxHeight + pFamily->iWindowExtra - rows) / 2;
    DbgPrint(-1, "SetStartPos",
             "SetResolution, vmax: %d, expVMAX: %d,active_column_start: %d, active_column_end: %d, active_raw_start: "
             "%d, active_raw_end: %d\n",
             rows + pFamily->iVmaxRowsAdd, static_cast<int>(vmax), c, this->iMaxWidth + 2 * pFamily->iWindowExtra - 1 - c,
             r, this->iMaxHeight + 2 * pFamily->iWindowExtra - 1 - r);
    // The read-out window: iWindowExtra columns and rows more than the output.
    const int add = pFamily->iWindowStartAdd, last = pFamily->iWindowExtra + add - 1;
    this->WriteSensorValue(SENSOR_REG_X_START, static_cast<unsigned long>(this->iStartX + add), 2);
    this->WriteSensorValue(SENSOR_REG_Y_START, static_cast<unsigned long>(this->iStartY + add), 2);
    this->WriteSensorValue(SENSOR_REG_X_END, static_cast<unsigned long>(this->iStartX + columns + last), 2);
    this->WriteSensorValue(SENSOR_REG_Y_END, static_cast<unsigned long>(this->iStartY + rows + last), 2);
    this->WriteSensorValue(SENSOR_REG_FRAME_LENGTH, static_cast<unsigned long>(vmax), 2);
    if (running)
        StartSensorStreaming();
    return true;
}

// ===========================================================================
// Clock and bandwidth
// ===========================================================================

bool CDirect808Camera::SetCMOSClk(int mhz)
{
    if (!this->bDeviceOpen)
        return false;
    DbgPrint(-1, "SetCMOSClk", "set clk %d M!\n", mhz);
    std::lock_guard<CMutex> lock(this->mtxUsb);
    // The frame under way ends (a stop or a close ends the pause).
    PauseTwiceTheExposure(*this);
    PauseMs(kClockSettleMs);
    this->iCMOSClk = mhz;
    return true;
}

bool CDirect808Camera::SetCMOSClk()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->lExposure > pFamily->ullClockExposureMaxUs)
        return true;
    SetOverCLKPerc(this->iOverCLKPerc);
    SetFPSPerc(this->iFPSPerc, this->bAutoFPS);
    return true;
}

bool CDirect808Camera::SetOverCLKPerc(int percent)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->lExposure > pFamily->ullClockExposureMaxUs)
        return false;
    percent = std::min(std::max(percent, 0), pFamily->iOverClockMaxPerc);
    SetCMOSClk(Direct808ClockMHz(*pFamily, percent, this->bHighSpeed));
    CalcMaxFPS();
    this->iOverCLKPerc = percent;
    return true;
}

bool CDirect808Camera::SetHighSpeedMode(bool on)
{
    // Not listed as a control, but reachable through its setter (and the
    // saved settings): the flag doubles the clock of the timing. The clock
    // follows only exposures up to ullClockExposureMaxUs: above, switching
    // the mode on is refused, as on the other cameras whose clock follows
    // the exposure, rather than taken without effect.
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (on && this->lExposure > pFamily->ullClockExposureMaxUs)
        return false;
    this->bHighSpeed = on;
    SetCMOSClk();
    return true;
}

bool CDirect808Camera::SetEnableDDR(bool)
{
    return false; // no frame buffer
}

void CDirect808Camera::CalcMaxFPS()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    if (this->lExposure > pFamily->ullClockExposureMaxUs)
        return;
    const int rows = this->iBin * this->iHeight, columns = this->iBin * this->iWidth;
    const int fps = Direct808MaxFps(*pFamily, rows, this->iCMOSClk);
    this->fMaxFPS = static_cast<float>(fps);
    iDataBudget = this->bUSB3Host
                      ? Direct808DataBudgetUsb3(fps, this->iMaxWidth, this->iMaxHeight, this->bOutput16Bits)
                      : pFamily->iDataBudgetUsb2;
    this->fMaxDataRate = static_cast<float>(static_cast<double>(fps) * columns * rows / 1000000.0);
    DbgPrint(-1, "CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:0x%x \n", this->iCMOSClk,
             static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), this->usPkg);
}

bool CDirect808Camera::SetFPSPerc(int percent, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    const int limited = std::min(std::max(percent, this->iBandwidthMin), this->iBandwidthMax);
    this->iFPSPerc = Direct808Percent(*pFamily, percent, this->iBandwidthMin, this->iBandwidthMax, bAuto,
                                      this->bAutoFPS, this->bUSB3Host);
    CalcMaxFPS();
    this->bAutoFPS = bAuto;
    const int rows = this->iBin * this->iHeight, columns = this->iBin * this->iWidth;
    const int line = Direct808BandwidthLine(*pFamily, columns, rows, this->iCMOSClk, this->bOutput16Bits, iDataBudget,
                                            this->iFPSPerc, this->lExposure);
    this->usPkg = static_cast<unsigned short>(line * pFamily->pSensor->iPkgPerLine);
    this->WriteSensorValue(SENSOR_REG_LINE_LENGTH, static_cast<unsigned long>(line), 2);
    const double fps = rows > 0 ? this->iCMOSClk * 1000000.0 / (static_cast<double>(rows) * this->usPkg) : 0;
    DbgPrint(-1, "SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f  value:%d pkg:%x \n", this->iCMOSClk, fps,
             fps * rows * columns * (this->bOutput16Bits ? 2 : 1) / 1000000.0, limited, line);
    this->CalcFrameTime();
    const unsigned long long lines =
        static_cast<unsigned long long>(this->iCMOSClk) * this->lExposure / std::max<unsigned>(this->usPkg, 1);
    this->iExpLines = static_cast<int>(std::min<unsigned long long>(std::max(lines, 1ull), 0xFFFF));
    return true;
}

// ===========================================================================
// Exposure, gain, offset
// ===========================================================================

bool CDirect808Camera::SetExp(unsigned long long us, bool bAuto)
{
    DbgPrint(-1, "SetExp", "SetExp %lld\n", static_cast<long long>(us));
    return ByteReg::SetExp(us, bAuto);
}

bool CDirect808Camera::SetGain(int gain, bool bAuto)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    ByteReg::SetGain(gain, bAuto);
    bDither = this->iGain < kDitherGainLimit;
    return SetBrightness(Direct808GainOffset(*pFamily, this->iGain));
}

bool CDirect808Camera::SetBrightness(int offset)
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    ByteReg::SetBrightness(std::max(offset, pFamily->iOffsetFloor));
    DbgPrint(-1, "SetBrightness", "808 Setbrit %d\n", this->iBrightness);
    return true;
}

// ===========================================================================
// Thermometer and image
// ===========================================================================

float CDirect808Camera::GetSensorTempInside()
{
    // A single exposure is never disturbed by a request: the last reading.
    if (this->bSnap && this->IsCaptureRunning()) {
        DbgPrint(-1, "GetSensorTempInside", "GetTemp Old: %f\n", static_cast<double>(this->fTemperature));
        return this->fTemperature;
    }
    return this->GetTMP100Temp();
}

bool CDirect808Camera::GetImage(unsigned char* buf, int len, int waitMs)
{
    ReadoutFormat format = ReadoutFormatOf(*this);
    format.bGamma16 = false;
    // The dither's generator lives as long as the read-out that uses it.
    std::mt19937 generator;
    if (bDither) {
        generator.seed(uDitherSeed.fetch_add(0x9E3779B9u));
        format.fnSamples16 = [&generator](unsigned char* data, long long samples) {
            Direct808DitherSamples(data, samples, [&generator] { return static_cast<uint32_t>(generator()); });
        };
    }
    return ReadOutImage(*this, this->Edition(), format, buf, len, waitMs);
}

// ===========================================================================
// Capture hooks
// ===========================================================================

bool CDirect808Camera::BeforeLongExposure(std::atomic<bool>*)
{
    iLongExpGain = GainAtLongExposure(*this);
    return true;
}

void CDirect808Camera::AfterLongExposureRead()
{
    std::lock_guard<CMutex> lock(this->mtxUsb);
    RestoreAfterLongExposureRead(*this, iLongExpGain);

    // The mode ends here when the exposure has meanwhile dropped below it
    // without SetExp having left it.
    const float lines = static_cast<float>(this->lExposure) * pFamily->iBaseClkMHz / std::max<unsigned>(this->usPkg, 1);
    if (!this->bLongExpMode || static_cast<unsigned long long>(lines) > 0xFFFE ||
        this->lExposure > pFamily->pSensor->ullLongLineAboveUs)
        return;
    LeaveLongExposureMode(*this, false, pFamily->ullClockExposureMaxUs,
                          this->lExposure > pFamily->ullClockExposureMaxUs);
}

// ===========================================================================
// The class
// ===========================================================================

class CCameraS808MM_Mini : public CDirect808Camera {
    static_assert(CheckDirect808Family(family808::kFamily));
    static_assert(CheckCameraRecord(family808::kMM_Mini));
    static_assert(!family808::kMM_Mini.bCooled && !family808::kMM_Mini.bColor, "the 808 Mini is an uncooled mono camera");

public:
    CCameraS808MM_Mini() : CDirect808Camera(family808::kFamily, family808::kMM_Mini) {}
};
EKR_EDITION_CLASS_CHECKS(CCameraS808MM_Mini, family808::kMM_Mini)
EKR_REGISTER_CAMERA_CLASS(CCameraS808MM_Mini)

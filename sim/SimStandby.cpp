// Simulated standby cameras (see SimStandby.h).
#include "SimStandby.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "SimFrameBuffer.h"
#include "standby/families/StandbyFamilies.h"

namespace sim {

namespace {

constexpr uint8_t kStatusInStep = 0x10;
constexpr uint8_t kStatusFrameDone = 0x05;
constexpr uint8_t kFpgaRealExp = 0xD0;    // 40 bit: the last trigger signal's length, 20 MHz ticks
constexpr uint8_t kFpgaHblk = 0x02;       // 16 bit: columns the FPGA drops at the left of each line
constexpr uint64_t kTicksPerUs = 20;

// The sensor's power and the FPGA's synchronisation of a standby camera: the
// gate that lets frames flow only while the sensor is awake, the count of the
// FPGA's starts and the status answer with the synchronisation bit.
class StandbySensor : public CameraExtension {
public:
    StandbySensor(const StandbyPower& power, bool frameStatus) : power(power), bFrameStatus(frameStatus) {}

    void Install(CameraProfile& profile) override
    {
        profile.fnVendorHook = [this](const Camera& cam, const uint8_t* setup, uint8_t* data, ControlResult* result) {
            return Vendor(cam, setup, data, result);
        };
        profile.fnStreamGate = [this](const Camera& cam) {
            return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kCtrlStop) && Awake(cam);
        };
        profile.fnRowsFromLines = [this](const Camera& cam) {
            const size_t lineColumns = static_cast<size_t>(iLineColumns.load());
            if (lineColumns == 0)
                return RowsFromLines{};
            const size_t sample = (cam.Fpga(kFpgaFormat) & kFormat16Bit) ? 2 : 1;
            return RowsFromLines{lineColumns * sample, cam.FpgaValue(kFpgaHblk, 2) * sample,
                                 cam.FpgaValue(kFpgaWidth, 2) * sample};
        };
    }

    void FailStarts(int starts) { iFaultyStarts = starts; }
    void CutRows(int lineColumns) { iLineColumns = lineColumns; }

private:
    bool Awake(const Camera& cam) const
    {
        if (cam.SensorReg(power.usReg) & power.ucStandbyBit)
            return false;
        if (power.iAwakeValue >= 0 && cam.SensorReg(power.usReg) != power.iAwakeValue)
            return false; // a sensor with more states than standby streams in one of them
        return power.usStreamReg == 0 || cam.SensorReg(power.usStreamReg) == power.ucStreamOn;
    }

    bool Vendor(const Camera& cam, const uint8_t* setup, uint8_t* data, ControlResult* result)
    {
        if ((setup[0] & 0x60) != 0x40)
            return false;
        const bool in = (setup[0] & 0x80) != 0;
        const uint16_t wValue = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
        const uint16_t wIndex = static_cast<uint16_t>(setup[4] | (setup[5] << 8));
        const uint16_t wLength = static_cast<uint16_t>(setup[6] | (setup[7] << 8));
        if (setup[1] == kReqWriteFpga && !in && wValue == kFpgaCtrl) {
            // A start: the stop bit goes from set to clear.
            if ((cam.Fpga(kFpgaCtrl) & kCtrlStop) && !(wIndex & kCtrlStop)) {
                bOutOfStep = iFaultyStarts > 0;
                if (bOutOfStep)
                    iFaultyStarts--;
            }
            return false; // the camera stores the register as usual
        }
        if (setup[1] == kReqWriteFpga && !in && wValue == kFpgaSensorIf) {
            // The FPGA measures how long the trigger signal is set.
            const bool was = (cam.Fpga(kFpgaSensorIf) & 1) != 0, now = (wIndex & 1) != 0;
            const int64_t at = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
            if (!was && now)
                llSignalSetUs = at;
            else if (was && !now && llSignalSetUs >= 0)
                ullMeasuredTicks = static_cast<uint64_t>(at - llSignalSetUs) * kTicksPerUs;
            return false;
        }
        if (setup[1] == kReqReadFpga && in && wValue >= kFpgaRealExp && wValue < kFpgaRealExp + 5 && wLength >= 1) {
            data[0] = static_cast<uint8_t>(ullMeasuredTicks.load() >> (8 * (wValue - kFpgaRealExp)));
            *result = ControlResult{ControlResult::Ok, 1};
            return true;
        }
        if (setup[1] == kReqReadFpga && in && wValue == kFpgaStatus && wLength >= 1) {
            uint8_t status = cam.Fpga(kFpgaStatus);
            if (!(cam.Fpga(kFpgaCtrl) & kCtrlStop) && Awake(cam) && !bOutOfStep)
                status |= kStatusInStep;
            // Boards that report each frame: its end and the frame held in
            // the buffer (0x15 once a frame went out in step).
            if (bFrameStatus && cam.FramesSent() > 0)
                status |= kStatusFrameDone;
            data[0] = status;
            *result = ControlResult{ControlResult::Ok, 1};
            return true;
        }
        return false;
    }

    const StandbyPower power;
    const bool bFrameStatus;
    // Requests are served under the bus lock, tests set faults from their own thread.
    std::atomic<int> iFaultyStarts{0}; // starts still to come that do not synchronise
    std::atomic<bool> bOutOfStep{false};
    // When the trigger signal was last set (us of the steady clock, -1: never)
    // and the length it was set for, in 20 MHz ticks.
    std::atomic<int64_t> llSignalSetUs{-1};
    std::atomic<uint64_t> ullMeasuredTicks{0};
    // Columns of the lines the frames' rows are cut from (0: no cut).
    std::atomic<int> iLineColumns{0};
};

} // namespace

std::optional<CameraProfile> StandbyProfile(const char* pszClass, const ProfileOptions& options)
{
    const StandbyFamily* family = nullptr;
    const CameraRecord* edition = FindStandbyEdition(pszClass, &family);
    if (!edition || !family)
        return std::nullopt;

    CameraProfile p = RecordProfile(*edition, options);
    // The board follows the trigger read-out: a family without one gets a
    // board that reports no trigger modes.
    p.ucBoardType = family->board.bTriggerReadout ? kStandbyBoardType : kPlainBoardType;
    p.uSensorClockKHz = static_cast<unsigned>(family->iSensorClkKHz);
    AddExtension<StandbySensor>(p, family->power, family->bStatusEveryFrame);
    return p;
}

std::optional<CameraProfile> StandbyProfileOnBoard(const char* pszClass, uint8_t board, const ProfileOptions& options)
{
    std::optional<CameraProfile> p = StandbyProfile(pszClass, options);
    const StandbyFamily* family = nullptr;
    const CameraRecord* edition = FindStandbyEdition(pszClass, &family);
    if (!p || !edition || !family)
        return p;
    p->ucBoardType = board;
    if (edition->bCooled && family->iCoolerLowestCodeFast >= 0 && board == family->board.iFastBoard)
        p->eCooler = CoolerDrive::Fpga;
    return p;
}

namespace {

StandbySensor* SensorOf(const Camera& camera)
{
    for (const std::shared_ptr<CameraExtension>& ext : camera.Profile().vExtensions)
        if (auto* sensor = dynamic_cast<StandbySensor*>(ext.get()))
            return sensor;
    return nullptr;
}

} // namespace

bool FailStandbySync(const Camera& camera, int starts)
{
    StandbySensor* sensor = SensorOf(camera);
    if (sensor)
        sensor->FailStarts(starts);
    return sensor != nullptr;
}

bool CutStandbyRows(const Camera& camera, int lineColumns)
{
    StandbySensor* sensor = SensorOf(camera);
    if (sensor)
        sensor->CutRows(std::max(lineColumns, 0));
    return sensor != nullptr;
}

} // namespace sim

// Simulated standby cameras (see SimStandby.h).
#include "SimStandby.h"

#include <atomic>
#include <memory>

#include "SimFrameBuffer.h"
#include "setS/SetSFamilies.h"

namespace sim {

namespace {

constexpr uint8_t kCtrlStop = 0x10;   // FPGA control: stop bit
constexpr uint8_t kStatusInStep = 0x10;

// The controller side of a standby camera: counts the FPGA's starts and
// answers the status with the synchronisation bit.
struct StandbyController {
    struct State {
        std::atomic<int> iFaultyStarts{0}; // starts still to come that do not synchronise
        std::atomic<bool> bOutOfStep{false};
    };
    std::shared_ptr<State> pState = std::make_shared<State>();
    StandbyPower power;

    bool SensorAwake(const Camera& cam) const
    {
        if (cam.SensorReg(power.usReg) & power.ucStandbyBit)
            return false;
        return power.usStreamReg == 0 || cam.SensorReg(power.usStreamReg) == power.ucStreamOn;
    }

    bool operator()(const Camera& cam, const uint8_t* setup, uint8_t* data, ControlResult* result) const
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
                int left = pState->iFaultyStarts.load();
                bool faulty = false;
                while (left > 0 && !(faulty = pState->iFaultyStarts.compare_exchange_weak(left, left - 1)))
                    ;
                pState->bOutOfStep = faulty;
            }
            return false; // the camera stores the register as usual
        }
        if (setup[1] == kReqReadFpga && in && wValue == kFpgaStatus && wLength >= 1) {
            uint8_t status = cam.Fpga(kFpgaStatus);
            if (!(cam.Fpga(kFpgaCtrl) & kCtrlStop) && SensorAwake(cam) && !pState->bOutOfStep)
                status |= kStatusInStep;
            data[0] = status;
            *result = ControlResult{ControlResult::Ok, 1};
            return true;
        }
        return false;
    }
};

} // namespace

bool IsStandbyClass(const char* pszClass)
{
    return FindStandbyEdition(pszClass) != nullptr;
}

CameraProfile StandbyProfile(const char* pszClass, bool bUsb3Host)
{
    const StandbyFamily* family = nullptr;
    const CameraRecord* edition = FindStandbyEdition(pszClass, &family);
    if (!edition || !family)
        return ProfileFor(pszClass);

    CameraProfile p = RecordProfile(*edition, bUsb3Host);
    p.ucBoardType = kStandbyBoardType;
    p.uSensorClockKHz = static_cast<unsigned>(family->iSensorClkKHz);
    StandbyController controller;
    controller.power = family->power;
    p.fnVendorHook = controller;
    p.fnStreamGate = [controller](const Camera& cam) {
        return cam.StreamStarted() && !(cam.Fpga(kFpgaCtrl) & kCtrlStop) && controller.SensorAwake(cam);
    };
    return p;
}

bool FailStandbySync(const Camera& camera, int starts)
{
    const StandbyController* controller = camera.Profile().fnVendorHook.target<StandbyController>();
    if (!controller)
        return false;
    controller->pState->iFaultyStarts = starts;
    return true;
}

} // namespace sim

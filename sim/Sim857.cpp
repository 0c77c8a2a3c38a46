/*
 * Simulates a camera whose sensor carries out commands of its own. SensorHook decodes the vendor
 * requests: writes and clock requests change a Sensor857State, and reads of the command register
 * and the state variable are answered from it. A command takes effect when its result is first
 * read after the busy reads, not when it is written. Family857Profile shares one state between the
 * hook and the frame interval callback, so a clock request also changes the frame pacing.
 */
#include "Sim857.h"

#include <algorithm>
#include <memory>

#include "SimDirect.h"
#include "SimFirmware.h"
#include "SimFrameBuffer.h"
#include "usb2sync/families/Family857Data.h"
#include "usb2/Usb2Firmware.h"

namespace sim {

namespace {

// The sensor's microcontroller: the command in progress, the system state and
// the state variable, and the clock the controller feeds it.
struct Sensor857State {
    Sensor857Behaviour behaviour;
    bool bCommandPending = false;
    uint16_t usCommand = 0;
    int iBusyLeft = 0;          // reads still answered busy (-1: for ever)
    uint16_t usResult = 0;      // what the command register reads once done
    // Counts down across "get state" commands and is not refilled by a new one, unlike iBusyLeft;
    // -1 never runs out.
    int iStateBusyLeft = 0;
    uint8_t ucSystemState = 0x20; // after power-up, before any configuration
    uint16_t usStateVar = 0;
    int iClockMHz = 48;

    uint16_t Finish()
    {
        switch (usCommand) {
        case S857_CMD_SET_STATE: {
            const uint8_t requested = static_cast<uint8_t>(usStateVar >> 8);
            if (requested == S857_STATE_CHANGE_CONFIG)
                ucSystemState = behaviour.bWrongState ? S857_STATE_CHANGE_CONFIG : S857_STATE_STREAMING;
            else
                ucSystemState = requested;
            return S857_OK;
        }
        case S857_CMD_GET_STATE:
            // A busy answer completes the command and leaves usStateVar as it was. Reading the
            // register again only repeats S857_BUSY, so the client must write the command again to
            // get the state.
            if (iStateBusyLeft != 0) {
                if (iStateBusyLeft > 0)
                    iStateBusyLeft--;
                return S857_BUSY;
            }
            usStateVar = static_cast<uint16_t>(ucSystemState << 8);
            return S857_OK;
        default:
            return S857_OK;
        }
    }

    // With iBusyLeft at 2, two reads return the command with the busy bit, the third runs Finish
    // and returns its result, and later reads repeat that result without running the command
    // again.
    uint16_t ReadCommand()
    {
        if (!bCommandPending)
            return usResult;
        if (iBusyLeft != 0) {
            if (iBusyLeft > 0)
                iBusyLeft--;
            return static_cast<uint16_t>(usCommand | S857_COMMAND_BUSY);
        }
        bCommandPending = false;
        usResult = Finish();
        return usResult;
    }
};

using Hook = std::function<bool(const Camera&, const uint8_t*, uint8_t*, ControlResult*)>;

Hook SensorHook(std::shared_ptr<Sensor857State> st, Hook next)
{
    return [st, next](const Camera& cam, const uint8_t* setup, uint8_t* data, ControlResult* result) {
        // The controller first (its firmware may not be running at all).
        if (next && next(cam, setup, data, result))
            return true;
        const bool in = (setup[0] & 0x80) != 0;
        const uint8_t req = setup[1];
        const uint16_t wValue = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
        const uint16_t wIndex = static_cast<uint16_t>(setup[4] | (setup[5] << 8));
        const uint16_t wLength = static_cast<uint16_t>(setup[6] | (setup[7] << 8));
        // Register values go out high byte first, unlike the setup packet's fields: 0x3100 is sent
        // as 0x31, 0x00. A wLength below 2 shortens the answer and the reported length alike.
        auto answer16 = [&](uint16_t v) {
            const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
            const int n = std::min<int>(2, wLength);
            std::copy_n(b, n, data);
            *result = {ControlResult::Ok, n};
            return true;
        };
        if (!in && req == kReqSensorClk24)
            st->iClockMHz = 24;
        else if (!in && req == kReqSensorClk48)
            st->iClockMHz = 48;
        else if (!in && req == kReqWriteReg16 && wValue == S857_REG_COMMAND) {
            st->bCommandPending = true;
            st->usCommand = wIndex;
            // A new command replaces one still in progress and restarts the count. A negative
            // iBusyReads becomes 0, since -1 here would mean busy for ever.
            st->iBusyLeft = st->behaviour.bBusyForever ? -1 : std::max(0, st->behaviour.iBusyReads);
        } else if (!in && req == kReqWriteReg16 && wValue == S857_VAR_STATE)
            st->usStateVar = wIndex;
        else if (in && req == kReqReadReg16 && wValue == S857_REG_COMMAND)
            return answer16(st->ReadCommand());
        else if (in && req == kReqReadReg16 && wValue == S857_VAR_STATE)
            return answer16(st->usStateVar);
        return false; // the camera's register files and requests as usual
    };
}

} // namespace

std::optional<CameraProfile> Family857Profile(const char* pszClass, const Sensor857Behaviour& behaviour,
                                              const ProfileOptions& options)
{
    const CameraRecord* found = FindEditionIn(family857::kFamilies, pszClass);
    if (!found)
        return std::nullopt;
    const CameraRecord& edition = *found;
    CameraProfile p = NoFpgaRecordProfile(edition, options);
    // A controller whose firmware needs no update.
    p.ucFirmwareVersion = static_cast<uint8_t>(usb2::kFirmware857MC.iUpdateAtOrBelow + 1);

    // The USB 2.0 controller with its firmware (an empty boot EEPROM: the
    // firmware answers as the profile says until an image is written).
    AddExtension<FX2Controller>(p, FX2Controller::Options{});
    // Copies of the profile share this state through the pointer, so a camera that needs a sensor
    // of its own needs a separately built profile.
    auto st = std::make_shared<Sensor857State>();
    st->behaviour = behaviour;
    st->iStateBusyLeft = behaviour.iStateBusyAnswers;
    // Wraps the hook the profile carries by now, so this must stay after any step that installs
    // one; a hook assigned later without chaining would cut the sensor off.
    p.fnVendorHook = SensorHook(st, p.fnVendorHook);
    p.fnFrameBytes = [](const Camera& cam) {
        const size_t columns = RegisterSpan(cam, S857_REG_COL_START, S857_REG_COL_END);
        const size_t rows = RegisterSpan(cam, S857_REG_ROW_START, S857_REG_ROW_END);
        return columns * rows * (cam.Output16() ? 2 : 1);
    };
    // Clocks divided by MHz give microseconds: a line length register of 800 means 1600 clocks,
    // and 1000 such lines take about 33333 at 48 MHz, twice that at 24. An exposure longer than
    // the frame stretches the interval.
    p.fnFrameIntervalUs = [st](const Camera& cam) {
        const double line = 2.0 * cam.CameraReg(S857_REG_LINE_LENGTH);
        const unsigned lines = std::max(cam.CameraReg(S857_REG_FRAME_LINES), cam.CameraReg(S857_REG_EXPOSURE));
        return st->iClockMHz > 0 ? lines * line / st->iClockMHz : 0.0;
    };
    p.fnStreamGate = [](const Camera& cam) { return cam.StreamStarted() && cam.SensorClockOn(); };
    return p;
}

std::optional<CameraProfile> Family857Profile(const char* pszClass, const ProfileOptions& options)
{
    return Family857Profile(pszClass, Sensor857Behaviour{}, options);
}

} // namespace sim

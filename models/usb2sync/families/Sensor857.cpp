// The 857 sensor's protocol (see Sensor857.h).
#include "usb2sync/families/Sensor857.h"

#include <mutex>

#include "linuxstubs.h"

// Talks to the sensor's microcontroller through the port: variables are plain registers at
// computed addresses, and commands go through one register that is polled until its busy bit
// clears. A state change or query pairs the state variable with a command, and a configuration
// change chains both. Multi-step sequences hold the port's USB mutex throughout and lock it again
// in nested calls, so that mutex must be re-entrant.
bool CSensor857::WriteVar16(unsigned short v, unsigned short offset, unsigned short value)
{
    port.WriteCameraRegister(S857VarAddress(v, offset), value);
    return true;
}

unsigned short CSensor857::ReadVar16(unsigned short v, unsigned short offset)
{
    unsigned short value = 0;
    port.ReadCameraRegister(S857VarAddress(v, offset), &value);
    return value;
}

unsigned short CSensor857::issueCommand(unsigned short command)
{
    std::lock_guard<CMutex> lock(port.mtxUsb);
    port.WriteCameraRegister(S857_REG_COMMAND, command);
    // The command codes used here have bit 15 set themselves, so the register reads as busy until
    // the sensor replaces the code with its result.
    for (int i = 0; i < S857_POLL_LIMIT; i++) {
        unsigned short value = 0;
        port.ReadCameraRegister(S857_REG_COMMAND, &value); // a failed read leaves 0
        if ((value & S857_COMMAND_BUSY) == 0)
            return value;
    }
    return S857_TIMEOUT;
}

unsigned short CSensor857::setState(unsigned char state)
{
    std::lock_guard<CMutex> lock(port.mtxUsb);
    // The state goes in the high byte, so 0x28 is written as 0x2800 to 0xFC00. It must be there
    // before the command, which takes it from that variable.
    WriteVar16(S857_VAR_STATE_V, S857_VAR_STATE_OFFSET, static_cast<unsigned short>(state << 8));
    return issueCommand(S857_CMD_SET_STATE);
}

unsigned short CSensor857::getState(unsigned char* state)
{
    std::lock_guard<CMutex> lock(port.mtxUsb);
    const unsigned short r = issueCommand(S857_CMD_GET_STATE);
    // The variable is read only after success; otherwise the caller's byte stays untouched.
    if (r == S857_OK && state)
        *state = static_cast<unsigned char>(ReadVar16(S857_VAR_STATE_V, S857_VAR_STATE_OFFSET) >> 8);
    return r;
}

unsigned short CSensor857::changeConfig()
{
    std::lock_guard<CMutex> lock(port.mtxUsb);
    unsigned short r = setState(S857_STATE_CHANGE_CONFIG);
    if (r != S857_OK)
        return r;
    for (int i = 0; i < S857_POLL_LIMIT; i++) {
        unsigned char s = 0;
        r = getState(&s);
        if (r == S857_OK)
            return s == S857_STATE_STREAMING ? S857_OK : S857_BAD_STATE;
        // Only a busy answer is retried; a timeout or any other code ends the wait.
        if (r != S857_BUSY)
            return r;
    }
    return S857_TIMEOUT;
}

void CSensor857::WriteStartupTable()
{
    std::lock_guard<CMutex> lock(port.mtxUsb);
    ForEachSentRow(
        kS857Startup,
        [&](unsigned short reg, unsigned short value) {
            switch (S857RowKindOf(reg)) {
            case S857RowKind::Pause: break; // ForEachSentRow pauses
            // Waits for the command to finish, or for the poll limit, before the next row is sent.
            case S857RowKind::Command: issueCommand(value); break;
            case S857RowKind::Byte: port.WriteCameraRegisterByte(reg, static_cast<unsigned char>(value)); break;
            case S857RowKind::Word: port.WriteCameraRegister(reg, value); break;
            }
        },
        [](unsigned short ms) { PauseMs(ms); });
}

bool CSensor857::WriteColourGains(const family857::ColourGains& gains, bool withGreen)
{
    std::lock_guard<CMutex> lock(port.mtxUsb);
    // Without green, both green registers keep their values, which suits a change of white balance
    // alone. At gain 50 and red balance 41, green is 9.0 (code 0x20A3) and red 7.38 (0x207A).
    if (withGreen) {
        port.WriteCameraRegister(S857_REG_GAIN_GREEN1, static_cast<unsigned short>(gains.iGreen));
        port.WriteCameraRegister(S857_REG_GAIN_GREEN2, static_cast<unsigned short>(gains.iGreen));
    }
    port.WriteCameraRegister(S857_REG_GAIN_RED, static_cast<unsigned short>(gains.iRed));
    return port.WriteCameraRegister(S857_REG_GAIN_BLUE, static_cast<unsigned short>(gains.iBlue));
}

bool CSensor857::WriteOffset(int offset)
{
    // The register counts sixteenths, so the maximum offset of 20 is written as 320.
    return port.WriteCameraRegister(S857_REG_OFFSET, static_cast<unsigned short>(offset << 4));
}

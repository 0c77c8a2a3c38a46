// CSensor857: the protocol of the 857 camera's system-on-chip sensor.
//
// The sensor has a microcontroller of its own. Besides its plain 16-bit and
// 8-bit registers it offers
//   - variables (v, offset), mapped into the register space at
//     0x8000 | (v << 10) | offset and read and written as 16-bit registers;
//   - a host command register (0x0040): writing a command code starts the
//     command, bit 15 stays set while the sensor works on it, and once it is
//     clear the register holds the command's result code (0 = done);
//   - a system state machine: the state variable (31, 0) carries the state in
//     its high byte; "set state" takes the state from it, "get state" puts the
//     current state into it. After new register values the sensor is asked for
//     state 0x28 and reports 0x31 once it has taken them over.
//
// All access goes through the USB 2.0 controller's register requests of the
// camera object (CCameraFX3). The polls have no pauses: a sensor that stays
// busy costs at most 100 register reads per command and 100 state polls per
// configuration change. Each command and each configuration change holds the
// camera's register lock, so the threads of one camera never interleave
// inside one.
//
// The gains and the offset are registers of the sensor too; their codes come
// from the laws (Family857Laws.h).
#ifndef EKR_SENSOR857_H
#define EKR_SENSOR857_H

#include "CameraFX3.h"
#include "usb2sync/families/Family857Laws.h"

class CSensor857 {
public:
    explicit CSensor857(CCameraFX3& port) : port(port) {}

    // Writes a variable's register; true whatever the write's result.
    bool WriteVar16(unsigned short v, unsigned short offset, unsigned short value);
    // Reads a variable's register; 0 when the read fails.
    unsigned short ReadVar16(unsigned short v, unsigned short offset);
    // Runs one host command: its result code, or 6 when bit 15 was still set
    // at the 100th read. A failed read counts as the value 0 (done).
    unsigned short issueCommand(unsigned short command);
    // Asks for a system state: the command's result.
    unsigned short setState(unsigned char state);
    // Reads the current system state into *state (when the command succeeds
    // and state is not null): the command's result.
    unsigned short getState(unsigned char* state);
    // Has the sensor take over its new configuration: 0 when it reports the
    // streaming state afterwards, 12 when it reports another state, 6 when it
    // still answers busy (9) at the 100th poll, any other code as the sensor
    // gave it.
    unsigned short changeConfig();

    // Writes the start-up table row by row, each by its register's kind
    // (pause, command, byte or word), results not examined.
    void WriteStartupTable();

    // The four colour gains (green only when withGreen); the last write's result.
    bool WriteColourGains(const family857::ColourGains& gains, bool withGreen);
    // The offset register (offset x 16); the write's result.
    bool WriteOffset(int offset);

private:
    CCameraFX3& port;
};

#endif // EKR_SENSOR857_H

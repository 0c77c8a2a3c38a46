/*
 * Simulated 857 camera: the USB 2.0 camera whose sensor is a system-on-chip
 * (models/usb2sync/families/Family857Data.h), built from the same records the
 * library's class uses. Its builder is one line of the class look-up
 * (SimProfiles.h).
 *
 * The sensor as the camera sees it:
 *  - the host command register 0x0040: a written command keeps bit 15 set for
 *    a number of reads (Sensor857Behaviour), then reads as its result code:
 *    "set state" (0x8100) takes the state from the high byte of the state
 *    variable 0xFC00, a request for 0x28 (take over the configuration) ends in
 *    state 0x31; "get state" (0x8101) puts the current state into the high byte
 *    of 0xFC00; other commands finish with 0;
 *  - plain 16-bit registers and single-byte registers keep what is written;
 *  - frames framed by the USB 2.0 head word, of the window of registers 0x3002
 *    (first row), 0x3004 (first column), 0x3006 (last row) and 0x3008 (last
 *    column), one byte a sample, or two after the 16-bit request (bits 11..4 in
 *    the first byte, bits 3..0 in the low half of the second); paced by the
 *    larger of the frame lines (0x300A) and the exposure rows (0x3012) times
 *    the line length (twice register 0x300C, which counts pairs of clocks) at
 *    the sensor clock the 24/48 MHz requests chose (48 at power-up); frames
 *    flow while the stream is started and the sensor clock runs.
 */
#ifndef EKR_SIM857_H
#define EKR_SIM857_H

#include "SimProfiles.h"

namespace sim {

// How the simulated sensor answers its commands.
struct Sensor857Behaviour {
    int iBusyReads = 2;           // reads of the command register with bit 15 set after each command
    bool bBusyForever = false;    // bit 15 never clears
    int iStateBusyAnswers = 0;    // "get state" answers busy (9) this many times (-1: always)
    bool bWrongState = false;     // a request for 0x28 leaves the sensor in state 0x28
};

// The simulated camera of the 857 class ("CCameraS857MC"); nullopt for any
// other class.
std::optional<CameraProfile> Family857Profile(const char* pszClass, const ProfileOptions& options = {});
// The same with a sensor that answers as the behaviour says.
std::optional<CameraProfile> Family857Profile(const char* pszClass, const Sensor857Behaviour& behaviour,
                                              const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIM857_H

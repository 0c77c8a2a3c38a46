/*
 * Internals shared by the simulator's camera core (SimCamera.cpp, SimFrames.cpp,
 * SimThermal.cpp) and its bus and umockdev adapter (SimBus.cpp). Not for tests.
 */
#ifndef EKR_SIM_INTERNAL_H
#define EKR_SIM_INTERNAL_H

#include "Sim.h"

#include <sys/ioctl.h>

#include <condition_variable>

namespace sim {

// BusMutex: the lock of a bus; it guards every camera of the bus and the
// adapter's queues. BusKick: tells the bus's service thread that a camera
// changed (a frame may be due). BusUnplug / BusReplug: remove a camera from the
// bus or put it back into its port (the caller holds the bus lock). BusLetGo:
// answers the control requests and resets the camera holds.

// Thermometer and sensor encodings (SimThermal.cpp).
namespace thermal {
// NTC thermistor resistance in kOhm at a temperature (10 kOhm at 25 degrees).
double NtcKOhm(double dCelsius);
// Fraction of full cooling (0..1) for a cooler DAC code (255 off, 20 full).
double DacPower(int code);
// Fraction of full cooling (0..1) for the FPGA cooler power register.
double FpgaCoolerPower(int value);
// Two answer bytes of a thermometer at a temperature; false when it has no such reading.
bool Encode(Thermometer eType, double dCelsius, uint8_t out[2]);
// Two answer bytes of the humidity request.
void EncodeHumidity(double dPercent, uint8_t out[2]);
// Two answer bytes of the ADS1014 request.
void EncodeAds1014(double dVolts, uint8_t out[2]);
} // namespace thermal

// Frame marks (SimFrames.cpp): writes the marker bytes of a frame of szFull
// bytes that fall into [offset, offset + length) of dst.
struct MarkFlags {
    bool bBadHead = false, bBadTail = false, bBadCounter = false;
};
void ApplyMarks(FrameFormat eFormat, uint16_t usCounter, size_t szFull, const MarkFlags& flags,
                size_t offset, uint8_t* dst, size_t length);

// Readiness of the device nodes for libusb's poll (SimPoll.cpp): buses serving
// this process, URBs completed and not yet reaped, unplugged devices whose
// node still answers (each call adds its delta).
void NoteInProcessBus(int iDelta);
void NoteUrbsReady(long lDelta);
void NoteRetiredNode(int iDelta);

// Direct calls (SimBus.cpp). kDirectClaim, the simulator's own request
// through umockdev (its argument: the caller's descriptor, an int), claims a
// descriptor of a node of an in-process bus for them. DirectIoctl answers a
// usbfs request on fd straight from the bus and returns true (*pResult and
// errno as ioctl() sets them), or returns false when fd is no such node; it
// claims an unknown descriptor once, through claim (the ioctl() that reaches
// umockdev). ForgetFd: fd is being closed.
constexpr unsigned long kDirectClaim = _IOW('s', 0xE5, int);
bool DirectIoctl(int fd, unsigned long req, void* arg, int* pResult, int (*claim)(int, unsigned long, void*));
void ForgetFd(int fd);

} // namespace sim

#endif

/*
 * Simulated cameras of the USB 2.0 synchronous families (models/usb2sync: 854,
 * 855, 856), built from the same edition records and laws that the library's
 * classes use. Its builder is one line of the class look-up (SimProfiles.h).
 */
#ifndef EKR_SIMUSB2SYNC_H
#define EKR_SIMUSB2SYNC_H

#include "SimProfiles.h"

namespace sim {

// The simulated camera of a synchronous USB 2.0 class ("CCameraS854MC"): its
// product ID and name, the USB 2.0 controller (bulk IN 0x82), no FPGA, frames
// that begin with the USB 2.0 head word, sized by the sensor's window (854 and
// 855: width and height registers 0x04 and 0x03; 856: the size registers 0x04
// and 0x03 plus one) times the bytes of the output the 8/16-bit request chose,
// paced by the sensor's frame at the clock the last 24/48 MHz request chose
// (the longer of the frame rows and the exposure rows, by the family's line),
// delivered without link delay, so that a read posted for one frame is answered
// within the frame time. Frames flow while the stream is started and the
// sensor clock runs. The black-level registers 0x60, 0x61, 0x63 and 0x64 hold
// what a test sets (Camera::SetCameraReg). The 856 runs a current firmware on
// the simulated FX2 controller (SimFirmware.h), which takes a new image from
// the library. Nullopt for any other class.
std::optional<CameraProfile> Usb2SyncCameraProfile(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMUSB2SYNC_H

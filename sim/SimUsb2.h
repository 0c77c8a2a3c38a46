/*
 * Simulated cameras of the USB 2.0 controller (models/usb2): the 818 sensor's
 * USB 2.0 editions (models/direct/families) are the direct-register camera of
 * their records (SimDirect.h; the PLL fed 48 MHz by the controller, frames with
 * the USB 2.0 head on endpoint 0x82) with the simulated FX2 controller of
 * SimFirmware.h: its firmware answers the version request with a current
 * version (no image is written when a class opens it), its built-in loader and
 * boot EEPROM serve an update, and a synthetic image it is given re-enumerates
 * the camera with the image's version. Its builder is one line of the class
 * look-up (SimProfiles.h).
 */
#ifndef EKR_SIMUSB2_H
#define EKR_SIMUSB2_H

#include "SimProfiles.h"

namespace sim {

// The firmware version the simulated USB 2.0 controllers report unless a test
// says otherwise: above every class's update threshold.
constexpr uint8_t kUsb2CurrentFirmware = 0x50;

// The simulated camera of a USB 2.0 controller class on the direct-register
// layer ("CCameraS818MM"); nullopt for any other class.
std::optional<CameraProfile> Usb2DirectProfile(const char* pszClass, const ProfileOptions& options = {});

} // namespace sim

#endif // EKR_SIMUSB2_H

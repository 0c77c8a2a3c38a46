// The USB 2.0 controller cameras (EZ-USB FX2) and their firmware, per class:
// whether the open path asks the controller's firmware version, the highest
// version that gets the class's image written, and the image's file in the
// firmware directory with its exact size. No image is compiled in (see
// core/FirmwareFiles.h); a camera without a usable file opens with the
// firmware it has.
//
// Header only and free of library dependencies: the simulator and the tests
// read the same rules.
#ifndef EKR_USB2FIRMWARE_H
#define EKR_USB2FIRMWARE_H

#include <cstring>

// The endpoint of the USB 2.0 controller's frames (their first 32-bit word is
// the head kUsb2FrameHead of common/FrameLayout.h, USB2_FRAME_HEAD in the core).
inline constexpr unsigned char kUsb2Endpoint = 0x82;

// In video with exposures up to this many us, the image read-out also waits
// for the next frame's head before it delivers a frame.
inline constexpr unsigned long long kUsb2NextHeadCheckMaxUs = 99999;

struct Usb2Firmware {
    const char* pszClass;
    // The firmware version is asked and an image written at or below
    // iUpdateAtOrBelow (the version as the transport normalises it: a reply
    // without the letter V reads 0x10, versions 0..15 are multiplied by 16);
    // -1: the open path asks no version and writes nothing.
    int iUpdateAtOrBelow;
    const char* pszImageFile; // in the firmware directory; null when never written
    long lImageBytes;         // the image's exact size
};

namespace usb2 {

inline constexpr Usb2Firmware kFirmware818MM = {"CCameraS818MM", 47, "EKR818MM.c2", 4238};
inline constexpr Usb2Firmware kFirmware818MC = {"CCameraS818MC", 47, "EKR818MC.c2", 4265};
inline constexpr Usb2Firmware kFirmware856MM = {"CCameraS856MM", 15, "EKR856MM.c2", 4299};
inline constexpr Usb2Firmware kFirmware857MC = {"CCameraS857MC", 15, "EKR857MC.c2", 4346};
inline constexpr Usb2Firmware kFirmware854MC = {"CCameraS854MC", -1, nullptr, 0};
inline constexpr Usb2Firmware kFirmware854MM = {"CCameraS854MM", -1, nullptr, 0};
inline constexpr Usb2Firmware kFirmware855MC = {"CCameraS855MC", -1, nullptr, 0};

inline constexpr const Usb2Firmware* kAllFirmware[] = {&kFirmware818MM, &kFirmware818MC, &kFirmware856MM,
                                                       &kFirmware857MC, &kFirmware854MC, &kFirmware854MM,
                                                       &kFirmware855MC};

// The rule of a class, null for a class that is no USB 2.0 controller camera.
inline const Usb2Firmware* FindFirmware(const char* pszClass)
{
    for (const Usb2Firmware* f : kAllFirmware)
        if (pszClass != nullptr && std::strcmp(f->pszClass, pszClass) == 0)
            return f;
    return nullptr;
}

} // namespace usb2

#endif // EKR_USB2FIRMWARE_H

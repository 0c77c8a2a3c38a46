// The USB 2.0 controller layer: what every camera on the older controller
// (EZ-USB FX2: families 818's USB 2.0 editions, 854, 855, 856, 857) does alike.
//
//  - Open: the class's own OpenCamera is Usb2OpenCamera with the class's
//    firmware rule (Usb2Firmware.h): the device is opened (configuration 1,
//    interface 0) through the core's OpenUSB2Camera; where the rule says so the
//    firmware version is read and, at or below the rule's version, the class's
//    image from the firmware directory is checked whole, written and started,
//    and the re-enumerated camera opened again. An update that fails, and
//    an open that then reads no version (the controller still runs the
//    EEPROM loader), fail the open with the word to unplug the camera. No
//    host-type or camera-mode query is made (bUSB3Host stays false).
//  - Frames: on bulk endpoint 0x82 (kUsb2Endpoint), each beginning with the
//    32-bit head USB2_FRAME_HEAD: Usb2FrameHeadOk checks it.
//  - Image read-out: an edition record with the frame layout
//    RecordFrameLayout::Usb2Head gets the head loop of the shared read-out
//    (common/ImageReadout.h, TakeUsb2Frame): a frame with a bad head is
//    skipped ("*buf head error*"), and in video with exposures up to
//    kUsb2NextHeadCheckMaxUs one whose successor does not arrive with the head
//    within 2 x wait + 500 ms ("*next buf head error*"; a frame held for that
//    head is kept when the video ends first); the 8 bytes of the head are
//    then repaired from the same pixels a row (mono) or two (colour) below.
//
// A class uses it in one of two ways:
//
//     bool OpenCamera(int index) override { return Usb2OpenCamera(*this, usb2::kFirmware856MM, index); }
//
// or, over any camera base whose constructors it passes on,
//
//     class CCameraS818MM : public CUsb2Controller<CMy818Base, usb2::kFirmware818MM> { ... };
#ifndef EKR_USB2CONTROLLER_H
#define EKR_USB2CONTROLLER_H

#include "CameraBase.h"
#include "usb2/Usb2Firmware.h"

// The open path of a USB 2.0 controller camera (see above); "open camera
// success" / "open camera fail" as the core's open.
bool Usb2OpenCamera(CCameraBase& camera, const Usb2Firmware& firmware, int index);

// Whether a frame of `bytes` bytes begins with USB2_FRAME_HEAD.
bool Usb2FrameHeadOk(const unsigned char* frame, long long bytes);

template <class TBase, const Usb2Firmware& FW>
class CUsb2Controller : public TBase {
public:
    using TBase::TBase;
    bool OpenCamera(int index) override { return Usb2OpenCamera(*this, FW, index); }
};

#endif // EKR_USB2CONTROLLER_H

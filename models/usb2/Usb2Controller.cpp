// The USB 2.0 controller layer (see Usb2Controller.h).
#include "usb2/Usb2Controller.h"

#include "common/FrameLayout.h"

bool Usb2OpenCamera(CCameraBase& cam, const Usb2Firmware& fw, int index)
{
    if (cam.bDeviceOpen)
        return true;
    cam.iOpenIndex = index;
    // The core updates below its threshold; 0 asks no version at all.
    const unsigned char updateBelow =
        fw.iUpdateAtOrBelow < 0 || fw.pszImageFile == nullptr ? 0 : static_cast<unsigned char>(fw.iUpdateAtOrBelow + 1);
    return cam.OpenUSB2Camera(static_cast<unsigned short>(cam.iVID), static_cast<unsigned short>(cam.iPID),
                              static_cast<unsigned char>(index), updateBelow, fw.pszImageFile, fw.lImageBytes);
}

bool Usb2FrameHeadOk(const unsigned char* frame, long long bytes)
{
    return frame != nullptr && FrameMarksCorrect(RecordFrameLayout::Usb2Head, frame, bytes);
}

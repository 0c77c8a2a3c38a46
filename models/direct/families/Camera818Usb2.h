// CCamera818Usb2: the 818 sensor's layer (direct/DirectCamera.h) on the USB
// 2.0 controller, the family of the 818 USB 2.0 editions (records in
// Family818Usb2Data.h). What the direct-register layer does from the family
// record (the controller's 48/24 MHz clock requests, the PLL from its table,
// the pixel clock halved without high speed, the sensor's 0x2FFF long value,
// the start-up) it keeps; here are what this controller's cameras do
// otherwise:
//   - the clock follows the read-out width and the 16-bit output (unless the
//     exposure is above 99,999 us), with the bandwidth and exposure applied
//     anew; no over-clock control; high speed is refused above 99,999 us;
//   - the line length comes from a fixed 42 MB/s budget, and above 100,000 us
//     the bandwidth is stored but not applied (false);
//   - a region's pixels are a multiple of 1024 (the family record's rule,
//     without the Mini editions' even rows and columns in eights); no
//     transfer count; the 8/16-bit switch is only the controller's request
//     (the capture thread sends the 16-bit request again when it starts the
//     stream);
//   - the capture cycle of kUsb2DirectCaptureProfile (Usb2Capture.h).
// The classes open through the USB 2.0 controller layer (Usb2Controller.h).
#ifndef EKR_CAMERA818USB2_H
#define EKR_CAMERA818USB2_H

#include "direct/DirectCamera.h"

class CCamera818Usb2 : public CDirectCamera<CCameraBase> {
    using Direct = CDirectCamera<CCameraBase>;

public:
    explicit CCamera818Usb2(const CameraRecord& edition);

    bool SetFPSPerc(int percent, bool bAuto) override;
    bool SetOverCLKPerc(int percent) override;
    bool SetHighSpeedMode(bool on) override;
    using Direct::SetCMOSClk;
    // The clock by read-out width and output, then bandwidth and exposure;
    // nothing above 99,999 us; false while closed (SetExp, which restores the
    // clock through it, is then not called again).
    bool SetCMOSClk() override;
    int SetOutput16Bits(bool on) override;
    bool Cam_SetResolution() override;
    bool StartSensorStreaming() override;
};

#endif // EKR_CAMERA818USB2_H

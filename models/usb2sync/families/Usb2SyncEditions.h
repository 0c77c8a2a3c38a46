// The edition values every camera on the synchronous capture engine shares
// (families 854, 855 and 856): the USB 2.0 controller with frames that begin
// with the head word, a guide port, a 12-bit sensor without published
// electrons per ADU, no offset control, exposures from 32 us (33 ms at
// start), gamma, gain and exposure controls, RAW8 output. A family sets the
// rest.
//
// Header only and free of library dependencies.
#ifndef EKR_USB2SYNCEDITIONS_H
#define EKR_USB2SYNCEDITIONS_H

#include "common/CameraRecord.h"

inline constexpr CameraRecord kUsb2SyncEditionBase = [] {
    CameraRecord e;
    e.bST4Port = true;
    e.iBitDepth = 12;
    e.fElecPerADU = 0; // none published
    e.iExpMin = 32, e.iExpDefault = 33000;
    e.iGammaMin = 1, e.iGammaMax = 100, e.iGammaDefault = 50;
    e.iOffsetMin = 0, e.iOffsetMax = 0, e.iOffsetDefault = 0; // no offset control
    e.iAutoGainMax = 50;
    e.bCtrlGain = e.bCtrlExposure = true;
    e.bSupportRAW8 = true;
    e.eController = RecordController::FX2;
    e.eFrameLayout = RecordFrameLayout::Usb2Head;
    return e;
}();

#endif // EKR_USB2SYNCEDITIONS_H

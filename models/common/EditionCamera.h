// What the camera object of every skeleton does with its edition record,
// written once: construction (the record's values, the capped auto-exposure
// ceiling), the first steps of InitCamera, the cooler's start on the cooled
// layer, white balance as FPGA channel gains, the bin list, the dark frame and
// hot-pixel map following a region, and the order of a region's re-derivation.
// (The end of the object is CloseEditionCamera, ApplyRecord.h; the read-out
// of the current format ReadOutCurrentImage, ImageReadout.h.)
#ifndef EKR_EDITIONCAMERA_H
#define EKR_EDITIONCAMERA_H

#include <mutex>
#include <type_traits>

#include "CameraCool.h"
#include "ThreadCtrl.h"
#include "common/CameraRecord.h"

// Constructor steps before the skeleton's own: logs the construction under
// the class name, applies the record and caps the auto-exposure ceiling. The
// skeleton then sets its own members and loads the saved settings.
void BeginEditionCamera(CCameraBase& camera, const CameraRecord& edition);
// The first steps of InitCamera: the thread bodies installed, the buffers
// made, hot-pixel correction on. False when the device is closed or memory
// cannot be had.
bool BeginInitCamera(CCameraBase& camera, ThreadFunc capture, ThreadFunc trigger);
// The cooler thread of cooled editions, started idle at power 0.
template <class TBase>
void StartEditionCooler(TBase& camera)
{
    if constexpr (std::is_base_of_v<CCameraCool, TBase>) {
        camera.StartAutoTempThr();
        camera.SetPowerPerc(0);
        camera.SetAutoTemp(false, camera.iTargetTemp);
    }
}
// White balance through the FPGA's red and blue channel gains (the values
// clamped to the edition's range); mono editions have none and do nothing.
bool SetChannelGains(CCameraBase& camera, const CameraRecord& edition, int wbR, int wbB, bool bAuto);
// Whether the camera's bin list offers bin.
bool BinOffered(const CCameraBase& camera, int bin);
// The dark frame and the hot-pixel map follow a new region (their own locks
// are never taken under the register lock).
void FollowRegionMaps(CCameraBase& camera);
// The end of SetResolution, in the order every skeleton re-derives its mode:
// the start (aligned and programmed by the camera's SetStartPos), then under
// the register lock the output width, the window, the clock, the line length
// (which re-derives frame time and exposure registers) and the exposure.
template <class Camera>
void ApplyRegion(Camera& camera, int x, int y, bool out16)
{
    camera.SetStartPos(x, y);
    std::lock_guard<CMutex> lock(camera.mtxUsb);
    camera.SetOutput16Bits(out16);
    camera.Cam_SetResolution();
    camera.SetCMOSClk();
    camera.SetFPSPerc(camera.iFPSPerc, camera.bAutoFPS);
    camera.SetExp(camera.lExposure, camera.bAutoExp);
}

#endif // EKR_EDITIONCAMERA_H

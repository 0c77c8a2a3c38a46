// The register and capture helpers of SensorWrites.h.
#include "common/SensorWrites.h"

#include <unistd.h>

#include <mutex>

#include "CameraBase.h"
#include "common/SensorPort.h"

bool WriteSensorList(CCameraFX3& cam, const RegList& list)
{
    // A failed write does not end the table: the call stands before "&& ok", so the remaining
    // entries still go out and the failure is only remembered.
    bool ok = true;
    for (const REG_ENTRY& entry : list) {
        if (entry.reg == REG_PAUSE)
            usleep(static_cast<useconds_t>(entry.value) * 1000);
        else
            ok = cam.WriteSONYREG(entry.reg, static_cast<unsigned char>(entry.value & 0xFF)) && ok;
    }
    return ok;
}

bool WriteSensor16(CCameraFX3& cam, unsigned short reg, unsigned int value)
{
    bool ok = true;
    for (const REG_ENTRY& w : SplitLowFirst(reg, value, 2))
        ok = cam.WriteSONYREG(w.reg, static_cast<unsigned char>(w.value));
    return ok;
}

bool SensorHold(CCameraFX3& cam, unsigned short holdReg, bool on)
{
    return cam.WriteSONYREG(holdReg, on ? 1 : 0);
}

bool PauseCapture(CCameraBase& cam)
{
    // Asked before the stop, since afterwards the answer would no longer tell whether the caller
    // has a capture to restart.
    const bool running = cam.IsCaptureRunning();
    cam.StopCapture();
    return running;
}

bool ReapplyRegion(CCameraBase& cam)
{
    int x, y, w, h, bin;
    IMAGE_TYPE type;
    {
        // Copied in one piece, so that a change made meanwhile cannot mix old and new values.
        std::lock_guard<CMutex> lock(cam.mtxUsb);
        x = cam.iStartX;
        y = cam.iStartY;
        w = cam.iWidth;
        h = cam.iHeight;
        bin = cam.iBin;
        type = cam.iImageType;
    }
    // The size goes first because the limits of the start depend on it, and setting a region may
    // centre it; the saved x and y then bring the old start back.
    if (!cam.SetResolution(w, h, bin, type))
        return false;
    return cam.SetStartPos(x, y);
}

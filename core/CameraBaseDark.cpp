// Dark frame and hot-pixel correction of the camera object.
//
// Stand-in until the dark-frame code lands (this file is then replaced whole):
// no dark frame can be loaded yet, so a saved dark subtraction stays off.
#include "CameraBase.h"

#include "EKRLog.h"

int CCameraBase::LoadBMPFromFile(const char* path)
{
    bCutDark = false;
    DbgPrint(-1, "LoadBMPFromFile", "Open file %s failed!\n", path ? path : "");
    return 6;
}

void CCameraBase::UsingDark(bool on)
{
    // No dark buffers exist before the dark-frame code lands: only the switch.
    bCutDark = on;
}

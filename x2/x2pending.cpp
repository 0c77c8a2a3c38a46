/*
 * Operations of the driver that are not available yet: geometry and FITS
 * keys, and the settings dialog.
 */
#include "x2camera.h"

// The lock is a local object created before the link test, so it spans the test and the choice of
// result. Both parameters are unnamed: the path buffer stays as the caller passed it, and the
// result only tells whether a camera is linked.
int X2Camera::pathTo_rm_FitsOnDisk(char*, const int&)
{
    HostLock lock(pIOMutex);
    return isLinked() ? 0 : X2_ERR_NOT_LINKED;
}

// The answer is the same with or without a linked camera, so a caller cannot use it to probe the
// link.
int X2Camera::CCSettings(const enumCameraIndex&, const enumWhichCCD&)
{
    HostLock lock(pIOMutex);
    return X2_ERR_NOT_AVAILABLE;
}


int X2Camera::CCGetNumBins(const enumCameraIndex&, const enumWhichCCD&, int& count)
{
    HostLock lock(pIOMutex);
    // One bin mode is offered, which has to agree with the single 1 x 1 size that
    // CCGetBinSizeFromIndex gives.
    count = 1;
    return 0;
}

int X2Camera::CCGetBinSizeFromIndex(const enumCameraIndex&, const enumWhichCCD&, const int&, long& binX, long& binY)
{
    HostLock lock(pIOMutex);
    // The index is not looked at: 0 and 5 both give 1 x 1. Offering more bin modes means changing
    // this together with CCGetNumBins.
    binX = binY = 1;
    return 0;
}


void X2Camera::CCMakeExposureState(int*, const enumCameraIndex&, const int&, const int&)
{
    HostLock lock(pIOMutex);
}




int X2Camera::CCReadoutLine(const enumCameraIndex&, const enumWhichCCD&, const int&, const int&, const int&,
                            const int&, unsigned char*)
{
    HostLock lock(pIOMutex);
    return 0;
}

int X2Camera::CCDumpLines(const enumCameraIndex&, const enumWhichCCD&, const int&)
{
    HostLock lock(pIOMutex);
    return 0;
}







// No pulse is sent from here; the guide lines are driven by CCActivateRelays.
int X2Camera::CCPulseOut(unsigned int, bool, const enumCameraIndex&)
{
    HostLock lock(pIOMutex);
    return 0;
}

int X2Camera::CCSetShutter(bool)
{
    HostLock lock(pIOMutex);
    return 0;
}

int X2Camera::CCUpdateClock(void)
{
    HostLock lock(pIOMutex);
    return 0;
}

int X2Camera::CCSetImageProps(const enumCameraIndex&, const enumWhichCCD&, void*, const char*)
{
    HostLock lock(pIOMutex);
    return 0;
}

int X2Camera::CCGetFullDynamicRange(const enumCameraIndex&, const enumWhichCCD&, unsigned long&)
{
    HostLock lock(pIOMutex);
    return 0;
}

void X2Camera::CCBeforeDownload(const enumCameraIndex&, const enumWhichCCD&)
{
    HostLock lock(pIOMutex);
}

void X2Camera::CCAfterDownload(const enumCameraIndex&, const enumWhichCCD&)
{
    HostLock lock(pIOMutex);
}


// Success here lets the refusal come from execModalSettingsDialog, which returns X2_ERR_NO_DIALOG.
int X2Camera::initModalSettingsDialog(void)
{
    return 0;
}

int X2Camera::execModalSettingsDialog(void)
{
    return X2_ERR_NO_DIALOG;
}

void X2Camera::uiEvent(X2GUIExchangeInterface*, const char*) {}

int X2Camera::CCHasShutter(const enumCameraIndex&, const enumWhichCCD&, bool& hasShutter)
{
    HostLock lock(pIOMutex);
    // The link test comes first, so bShutter is read only for a linked camera. Without one the
    // answer is false and the call still returns 0.
    hasShutter = isLinked() && CameraInfo.bShutter == EKR_TRUE;
    return 0;
}

int X2Camera::PixelSize1x1InMicrons(const enumCameraIndex&, const enumWhichCCD&, double& x, double& y)
{
    HostLock lock(pIOMutex);
    // Both axes get the one stored size, as pixels are taken to be square. Without a link both are
    // 0.0 with a return of 0, so the caller must look at the values, not the result.
    x = y = isLinked() ? CameraInfo.dPixelUm : 0.0;
    return 0;
}

int X2Camera::countOfIntegerFields(int& count)
{
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    // Zero fields are reported, so there is no valid index for valueForIntegerField. Without a
    // link, count keeps the caller's value.
    count = 0;
    return 0;
}

int X2Camera::valueForIntegerField(int, BasicStringInterface&, BasicStringInterface&, int&)
{
    HostLock lock(pIOMutex);
    return isLinked() ? 0 : X2_ERR_NOT_LINKED;
}

int X2Camera::countOfDoubleFields(int& count)
{
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    count = 0;
    return 0;
}

int X2Camera::valueForDoubleField(int, BasicStringInterface&, BasicStringInterface&, double&)
{
    HostLock lock(pIOMutex);
    return 0;
}

int X2Camera::countOfStringFields(int& count)
{
    HostLock lock(pIOMutex);
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    count = 0;
    return 0;
}

int X2Camera::valueForStringField(int, BasicStringInterface&, BasicStringInterface&, BasicStringInterface&)
{
    return isLinked() ? 0 : X2_ERR_NOT_LINKED;
}

int X2Camera::CCGetExtendedSettingName(const enumCameraIndex&, const enumWhichCCD&, BasicStringInterface& name)
{
    name = "KPL: Exposure Mode";
    return 0;
}

int X2Camera::CCGetExtendedValueCount(const enumCameraIndex&, const enumWhichCCD&, int& count)
{
    // Must match the indexes that CCGetExtendedValueName accepts, 0 and 1; a further mode needs
    // both places changed.
    count = 2;
    return 0;
}

int X2Camera::CCGetExtendedValueName(const enumCameraIndex&, const enumWhichCCD&, const int index,
                                     BasicStringInterface& name)
{
    // Indexes count from 0. Any other value, such as -1 or 2, returns X2_ERR_BAD_INDEX and leaves
    // name unchanged.
    if (index == 0)
        name = "Long Exposure Mode";
    else if (index == 1)
        name = "High Speed Mode";
    else
        return X2_ERR_BAD_INDEX;
    return 0;
}


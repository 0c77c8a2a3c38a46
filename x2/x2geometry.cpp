/*
 * What the host asks of the chip (size per bin, bins, pixel size, shutter),
 * the FITS header keys the driver adds, the driver's extended setting (the
 * exposure mode), and the host operations the driver leaves empty.
 */
#include <string.h>

#include "x2camera.h"

namespace {

// Taken from the array's own size, so a loop over aiBins stops at its end even when no zero entry
// closes the list.
const int kMaxBins = sizeof(_EKR_CAMERA_INFO::aiBins) / sizeof(int);

// FITS keys of integer values, by index: key, comment, control.
const struct {
    const char* pszKey;
    const char* pszComment;
    // The control whose current value valueForIntegerField reads each time the host asks for the
    // key.
    EKR_CONTROL_TYPE eControl;
} kIntegerKeys[] = {
    {"Offset", "camera offset", EKR_OFFSET},
    {"GAINRAW", "Your gain value (integer)", EKR_GAIN},
    {"Bandwidth setting", "Your gain value (integer)", EKR_BANDWIDTH},
};

// FITS keys that carry the Bayer pattern, by index.
const char* const kBayerKeys[] = {"DEBAYER", "BAYERPAT", "COLORTYP"};
const char kBayerComment[] = "sensor BAYER matrix pattern";

// The pattern as the four letters the FITS keys carry. Any value without a case of its own comes
// out as RGGB, so the result is never null.
const char* BayerText(int iPattern)
{
    switch (iPattern) {
    case EKR_BAYER_BGGR:
        return "BGGR";
    case EKR_BAYER_GRBG:
        return "GRBG";
    case EKR_BAYER_GBRG:
        return "GBRG";
    default:
        return "RGGB";
    }
}

// The order is fixed: an entry's index is the mode number that
// CCStartExposureAdditionalArgInterface takes, 0 for single exposures and 1 for video.
const char* const kExposureModes[] = {"Long Exposure Mode", "High Speed Mode"};

} // namespace

// ---- Chip -------------------------------------------------------------------------

int X2Camera::CCGetChipSize(const enumCameraIndex&, const enumWhichCCD&, const int& binX, const int& binY,
                            const bool&, int& width, int& height, int&)
{
    // fullFrame rounds each side down to the camera's unit. A sensor 1000 pixels wide at bin 3
    // gives 333, then 328, the largest n for which n x 3 is a multiple of 8; a height of 1000
    // gives 332, as rows need only a multiple of 2.
    HostLock lock(pIOMutex);
    // fullFrame divides by the bins, so zero must not reach it. The early return also keeps the
    // bin chosen before.
    if (binX < 1 || binY < 1) {
        width = height = 0;
        return 0;
    }
    // The camera's full frame at the bin: the sensor's last columns or rows
    // that it cannot read with the rest are left out.
    fullFrame(binX, binY, isLinked() && usesHardwareBinUnits(), &width, &height);
    // So this call is more than a query: prepareExposure uses the value for both axes, and binY
    // counts only for the height reported here.
    iRoiBin = binX; // the bin of the next exposure
    return 0;
}

// Counts the entries before the first zero: a list of 1, 2, 4, 0 gives 3. Without a camera the
// host still gets one bin, which CCGetBinSizeFromIndex reports as 1.
int X2Camera::CCGetNumBins(const enumCameraIndex&, const enumWhichCCD&, int& count)
{
    HostLock lock(pIOMutex);
    count = 1;
    if (isLinked()) {
        count = 0;
        while (count < kMaxBins && CameraInfo.aiBins[count] != 0)
            count++;
    }
    return 0;
}

int X2Camera::CCGetBinSizeFromIndex(const enumCameraIndex&, const enumWhichCCD&, const int& index, long& binX,
                                    long& binY)
{
    HostLock lock(pIOMutex);
    // Stays in force for an index outside the array or when no camera is linked; both axes always
    // get the same bin.
    binX = binY = 1;
    if (isLinked() && index >= 0 && index < kMaxBins)
        binX = binY = CameraInfo.aiBins[index];
    return 0;
}

int X2Camera::PixelSize1x1InMicrons(const enumCameraIndex&, const enumWhichCCD&, double& x, double& y)
{
    HostLock lock(pIOMutex);
    x = y = isLinked() ? CameraInfo.dPixelUm : 0.0;
    return 0;
}

int X2Camera::CCHasShutter(const enumCameraIndex&, const enumWhichCCD&, bool& hasShutter)
{
    HostLock lock(pIOMutex);
    hasShutter = isLinked() && CameraInfo.bShutter == EKR_TRUE;
    return 0;
}

// Answers only whether a camera is linked; the caller's buffer is not written.
int X2Camera::pathTo_rm_FitsOnDisk(char*, const int&)
{
    HostLock lock(pIOMutex);
    return isLinked() ? 0 : X2_ERR_NOT_LINKED;
}

// ---- FITS keys --------------------------------------------------------------------

int X2Camera::countOfIntegerFields(int& count)
{
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    // Counted from the table, as is the bound in valueForIntegerField, so a new row needs no other
    // change.
    count = sizeof kIntegerKeys / sizeof kIntegerKeys[0];
    return 0;
}

int X2Camera::valueForIntegerField(int index, BasicStringInterface& key, BasicStringInterface& comment, int& value)
{
    HostLock lock(pIOMutex);
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    // An unknown index is not an error: the call succeeds and leaves key, comment and value as
    // they were.
    if (index < 0 || index >= static_cast<int>(sizeof kIntegerKeys / sizeof kIntegerKeys[0]))
        return 0;
    key = kIntegerKeys[index].pszKey;
    comment = kIntegerKeys[index].pszComment;
    long lValue = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    // When the control cannot be read, key and comment are already set and value keeps what the
    // caller put in it.
    if (EKRGetControlValue(CameraInfo.iCameraID, kIntegerKeys[index].eControl, &lValue, &bAuto) == EKR_OK)
        value = static_cast<int>(lValue);
    return 0;
}

int X2Camera::countOfDoubleFields(int& count)
{
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    count = 1;
    return 0;
}

// The one key, index 0, refreshes the whole shared CameraInfo rather than a single field, so other
// methods see the new values too.
int X2Camera::valueForDoubleField(int index, BasicStringInterface& key, BasicStringInterface& comment, double& value)
{
    HostLock lock(pIOMutex);
    if (index != 0)
        return 0;
    // Electrons per ADU follow the gain.
    EKRGetCameraPropertyByID(CameraInfo.iCameraID, &CameraInfo);
    key = "GAINADU";
    comment = "e/ADU";
    value = CameraInfo.fElectronsPerADU;
    return 0;
}

int X2Camera::countOfStringFields(int& count)
{
    HostLock lock(pIOMutex);
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    count = 0;
    // A mono camera has no string keys, which is a success with a count of 0.
    if (CameraInfo.bColor != EKR_TRUE)
        return 0;
    // A colour camera binned to grey has no Bayer pattern.
    const int id = CameraInfo.iCameraID;
    long lMonoBin = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    int w = 0, h = 0, bin = 0;
    EKR_IMG_TYPE eType;
    // Both must hold: at bin 1 the pattern survives even with the control on. If either query
    // fails, the camera counts as not grey and the keys stay.
    const bool bGrey = EKRGetControlValue(id, EKR_MONO_BIN, &lMonoBin, &bAuto) == EKR_OK && lMonoBin > 0 &&
                       EKRGetROIFormat(id, &w, &h, &bin, &eType) == EKR_OK && bin > 1;
    count = bGrey ? 0 : sizeof kBayerKeys / sizeof kBayerKeys[0];
    return 0;
}

int X2Camera::valueForStringField(int index, BasicStringInterface& key, BasicStringInterface& comment,
                                  BasicStringInterface& value)
{
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    // The cast makes a negative index a huge number, so one comparison rejects both ends.
    if (static_cast<unsigned>(index) >= sizeof kBayerKeys / sizeof kBayerKeys[0])
        return 0;
    key = kBayerKeys[index];
    comment = kBayerComment;
    // The same text goes out under each key. Neither colour nor grey binning is tested here;
    // countOfStringFields decides that through its count.
    value = BayerText(CameraInfo.iBayerPattern);
    return 0;
}

// ---- Extended setting -------------------------------------------------------------

int X2Camera::CCGetExtendedSettingName(const enumCameraIndex&, const enumWhichCCD&, BasicStringInterface& name)
{
    name = "KPL: Exposure Mode";
    return 0;
}

int X2Camera::CCGetExtendedValueCount(const enumCameraIndex&, const enumWhichCCD&, int& count)
{
    count = sizeof kExposureModes / sizeof kExposureModes[0];
    return 0;
}

int X2Camera::CCGetExtendedValueName(const enumCameraIndex&, const enumWhichCCD&, const int index,
                                     BasicStringInterface& name)
{
    // These are the indices of kExposureModes; a further mode needs this test widened as well.
    if (index != 0 && index != 1)
        return X2_ERR_BAD_INDEX;
    name = kExposureModes[index];
    return 0;
}

// ---- Operations left empty --------------------------------------------------------

int X2Camera::CCSettings(const enumCameraIndex&, const enumWhichCCD&)
{
    HostLock lock(pIOMutex);
    // Unlike the empty operations below that return 0, this one tells the host that it is not
    // available.
    return X2_ERR_NOT_AVAILABLE;
}

void X2Camera::CCMakeExposureState(int*, const enumCameraIndex&, const int&, const int&)
{
    HostLock lock(pIOMutex);
}

int X2Camera::CCReadoutLine(const enumCameraIndex&, const enumWhichCCD&, const int&, const int&, const int&,
                            const int&, unsigned char*)
{
    HostLock lock(pIOMutex);
    // Reports success without touching the buffer; pixels reach the host through CCReadoutImage, a
    // whole subframe at a time.
    return 0;
}

int X2Camera::CCDumpLines(const enumCameraIndex&, const enumWhichCCD&, const int&)
{
    HostLock lock(pIOMutex);
    return 0;
}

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
    // The caller's variable is not written and keeps its earlier value.
    return 0;
}

void X2Camera::CCBeforeDownload(const enumCameraIndex&, const enumWhichCCD&)
{
    // Nothing to prepare: CCEndExposure or, in video mode, CCReadoutImage fetches the image
    // itself.
    HostLock lock(pIOMutex);
}

void X2Camera::CCAfterDownload(const enumCameraIndex&, const enumWhichCCD&)
{
    HostLock lock(pIOMutex);
}

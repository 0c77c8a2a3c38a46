/*
 * Exposures: the host's bin and subframe, the region the camera gets for
 * them, single exposures (watched by a time-out and restarted when they
 * fail) or a video stream ("High Speed Mode"), and the read-out of the
 * host's subframe from the driver's image buffer.
 *
 * All subframe values are binned pixels. The camera's region is what it
 * accepted, which may be larger than the host's subframe; the read-out
 * copies the overlap of the two.
 */
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <new>
#include <queue>
#include <utility>
#include <vector>

#include "EKRLog.h"
#include "x2camera.h"

namespace {

// Exposure modes of the extended setting.
enum { kModeLongExposure = 0, kModeHighSpeed = 1 };

// Sizes a search for a region the camera takes tries before the full frame.
const int kMaxRegionTries = 1000;
// Restarts of a failed single exposure before it is given up.
const int kMaxRetries = 3;
// The watchdog calls an exposure finished when this many milliseconds and
// three times its length have passed.
const unsigned kWatchdogMinMs = 10000;

// Largest n <= limit for which n * bin is a multiple of step; 0 when none.
int LargestAligned(int limit, int bin, int step)
{
    for (int n = limit; n > 0; n--)
        if (n * bin % step == 0)
            return n;
    return 0;
}

// First value above v and below limit for which value * bin is a multiple of
// step; v when none.
int NextAligned(int v, int limit, int bin, int step)
{
    for (int n = v + 1; n < limit; n++)
        if (n * bin % step == 0)
            return n;
    return v;
}

// The camera's size of one side of the region for the host's size at the
// host's origin. align is the camera's unit (8 columns, 2 rows), originStep
// the origin's (4 columns, 2 rows). Any host size gives a result: sizes at
// or past the full side come out as it, before they are rounded.
int CameraSize(int size, int origin, int bin, bool bHardwareBin, int full, int align, int originStep)
{
    const bool bOffGrid = origin % originStep != 0;
    if (size <= 127)
        return 128 + (bOffGrid ? originStep : 0);
    if (size >= full)
        return full;
    if (bHardwareBin)
        return (size + align - 1) / align * align + (bOffGrid ? align : 0);
    int v = size + (bOffGrid ? originStep : 0);
    if (v < full && v * bin % align != 0)
        v = NextAligned(v, full, bin, align);
    return v;
}

// The smallest size of at least need that the camera takes on one side
// (align as for CameraSize); the full side when there is none below it.
int AcceptedSize(long long need, int full, int bin, bool bHardwareBin, int align)
{
    for (long long n = std::max(need, 1LL); n < full; n++)
        if (n * (bHardwareBin ? 1 : bin) % align == 0)
            return static_cast<int>(n);
    return full;
}

// The sizes of one side to try for a region of at least size: size itself,
// then each larger one in the camera's unit (align as for CameraSize) below
// the full side, then the full side.
std::vector<int> SideSizes(int size, int full, int bin, bool bHardwareBin, int align)
{
    std::vector<int> v{std::min(size, full)};
    while (v.back() < full)
        v.push_back(AcceptedSize(v.back() + 1LL, full, bin, bHardwareBin, align));
    return v;
}

// The part [llFirst, llEnd) of one side of the host's subframe that lies on
// the full binned frame; empty when none does.
struct Span {
    long long llFirst, llEnd;
    Span(int origin, long long size, int full)
        : llFirst(std::max<long long>(origin, 0)), llEnd(std::min<long long>(origin + size, full))
    {
    }
    bool Empty() const { return llEnd <= llFirst; }
    // Whether the camera's side from start, size pixels long, holds it.
    bool Within(long long start, long long size) const
    {
        return Empty() || (start <= llFirst && start + size >= llEnd);
    }
};

// Int value of a wider one, clamped to the int range.
int ClampToInt(long long v)
{
    return static_cast<int>(std::min<long long>(std::max<long long>(v, INT_MIN), INT_MAX));
}

// Start and size to ask for on one side of the region that falls short of
// the subframe's part s, with the camera's start at camStart (align as for
// CameraSize). First the size grows by what the camera's start left out, and
// the start moves back by as much as the camera put it past the part's;
// when that fell short too, the side becomes the full side from 0.
void CoverSide(const Span& s, int camStart, int round, int full, int bin, bool bHardwareBin, int align, int* pStart,
               int* pSize)
{
    if (round > 0) {
        *pStart = 0;
        *pSize = full;
        return;
    }
    *pStart = ClampToInt(std::max(s.llFirst - std::max(camStart - s.llFirst, 0LL), 0LL));
    *pSize = AcceptedSize(s.llEnd - std::min<long long>(camStart, s.llFirst), full, bin, bHardwareBin, align);
}

} // namespace

// ---- Subframe ------------------------------------------------------------

int X2Camera::CCSetBinnedSubFrame(const enumCameraIndex&, const enumWhichCCD&, const int& left, const int& top,
                                  const int& right, const int& bottom)
{
    HostLock lock(pIOMutex);
    iSubWidth = iRoiWidth = ClampToInt(static_cast<long long>(right) - left + 1);
    iSubHeight = iRoiHeight = ClampToInt(static_cast<long long>(bottom) - top + 1);
    iCamStartX = iLeft = left;
    iCamStartY = iTop = top;
    return 0;
}

int X2Camera::CCSetBinnedSubFrame3(const enumCameraIndex&, const enumWhichCCD&, const int& left, const int& top,
                                   const int& width, const int& height)
{
    HostLock lock(pIOMutex);
    iCamStartX = iLeft = left;
    iCamStartY = iTop = top;
    iSubWidth = iRoiWidth = width;
    iSubHeight = iRoiHeight = height;
    return 0;
}

void X2Camera::prepareExposure()
{
    const int id = CameraInfo.iCameraID;
    int iCamWidth = 0, iCamHeight = 0, iCamBin = 0;
    EKR_IMG_TYPE eCamType = EKR_IMG_LIST_END;
    EKRGetROIFormat(id, &iCamWidth, &iCamHeight, &iCamBin, &eCamType);
    long lHardwareBin = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    EKRGetControlValue(id, EKR_HARDWARE_BIN, &lHardwareBin, &bAuto);
    const bool bHardwareBin = lHardwareBin != 0;
    const int bin = iRoiBin;

    // The full frame at this bin, in the units the camera takes.
    if (lHardwareBin != iAppliedHardwareBin || bin != iAppliedBin) {
        const int W = CameraInfo.iMaxWidth / bin, H = CameraInfo.iMaxHeight / bin;
        if (bHardwareBin) {
            iFullWidth = W / 8 * 8;
            iFullHeight = H / 2 * 2;
        } else {
            iFullWidth = LargestAligned(W, bin, 8);
            iFullHeight = LargestAligned(H, bin, 2);
        }
    }
    if (iCamBin != bin)
        applyRegion(iFullWidth, iFullHeight, eCamType);

    PreparedSubframe sub = {iLeft, iTop, iSubWidth, iSubHeight, bin, lHardwareBin, true};
    // The subframe the camera's region was made for, asked again: the region
    // that holds it stays (a smaller one made from the host's size would
    // fall short again and be grown again).
    CamRegion now;
    if (sub == Prepared && eCamType == iImgType && readCamRegion(&now) && now.iBin == bin &&
        regionHolds(now, iSubWidth, iSubHeight)) {
        iRoiWidth = now.iWidth;
        iRoiHeight = now.iHeight;
        iAppliedHardwareBin = static_cast<int>(lHardwareBin);
        return;
    }

    if (iRoiWidth != iAppliedWidth || iLeft != iAppliedLeft)
        iRoiWidth = CameraSize(iRoiWidth, iLeft, bin, bHardwareBin, iFullWidth, 8, 4);
    if (iRoiHeight != iAppliedHeight || iTop != iAppliedTop)
        iRoiHeight = CameraSize(iRoiHeight, iTop, bin, bHardwareBin, iFullHeight, 2, 2);
    iRoiWidth = std::min(iRoiWidth, iFullWidth);
    iRoiHeight = std::min(iRoiHeight, iFullHeight);

    if (iImgType != eCamType || iRoiWidth != iCamWidth || iRoiHeight != iCamHeight)
        applyRegion(iRoiWidth, iRoiHeight, static_cast<EKR_IMG_TYPE>(iImgType));

    int x = 0, y = 0;
    EKRGetStartPos(id, &x, &y);
    if ((x != iCamStartX || y != iCamStartY) && EKRSetStartPos(id, iCamStartX, iCamStartY) == EKR_OK) {
        iAppliedLeft = iLeft;
        iAppliedTop = iTop;
    }
    iAppliedHardwareBin = static_cast<int>(lHardwareBin);

    sub.bCovered = coverSubframe(bHardwareBin);
    Prepared = sub;
    if (!sub.bCovered)
        DbgPrint(-1, "prepareExposure", "no region of the camera holds the subframe (%d,%d) %d x %d at bin %d\n",
                 iLeft, iTop, iSubWidth, iSubHeight, bin);
}

bool X2Camera::readCamRegion(CamRegion* r)
{
    const int id = CameraInfo.iCameraID;
    return EKRGetStartPos(id, &r->iX, &r->iY) == EKR_OK &&
           EKRGetROIFormat(id, &r->iWidth, &r->iHeight, &r->iBin, &r->eType) == EKR_OK;
}

bool X2Camera::regionHolds(const CamRegion& r, long long width, long long height) const
{
    return Span(iLeft, width, iFullWidth).Within(r.iX, r.iWidth) &&
           Span(iTop, height, iFullHeight).Within(r.iY, r.iHeight);
}

bool X2Camera::coverSubframe(bool bHardwareBin)
{
    const Span sx(iLeft, iSubWidth, iFullWidth), sy(iTop, iSubHeight, iFullHeight);
    for (int iRound = 0;; iRound++) {
        CamRegion r;
        if (!readCamRegion(&r) || r.iBin != iRoiBin)
            return false;
        iRoiWidth = r.iWidth;
        iRoiHeight = r.iHeight;
        const bool bColumns = sx.Within(r.iX, r.iWidth), bRows = sy.Within(r.iY, r.iHeight);
        if (bColumns && bRows)
            return true;
        if (iRound == 2)
            return false;
        int w = r.iWidth, h = r.iHeight;
        if (!bColumns)
            CoverSide(sx, r.iX, iRound, iFullWidth, iRoiBin, bHardwareBin, 8, &iCamStartX, &w);
        if (!bRows)
            CoverSide(sy, r.iY, iRound, iFullHeight, iRoiBin, bHardwareBin, 2, &iCamStartY, &h);
        DbgPrint(-1, "prepareExposure", "region %d x %d at (%d,%d) short of the subframe: %d x %d at (%d,%d)\n",
                 r.iWidth, r.iHeight, r.iX, r.iY, w, h, iCamStartX, iCamStartY);
        // A camera may refuse that size (some take only regions whose pixel
        // count is a multiple of 1024): then a larger one it takes.
        if (w != r.iWidth || h != r.iHeight)
            applyRegionOfAtLeast(w, h, bHardwareBin, r.eType);
        // Also after a new size, which may have moved the start.
        EKRSetStartPos(CameraInfo.iCameraID, iCamStartX, iCamStartY);
    }
}

bool X2Camera::applyRegion(int width, int height, EKR_IMG_TYPE type)
{
    if (!setCamROI(width, height, iRoiBin, type))
        return false;
    iAppliedWidth = width;
    iAppliedHeight = height;
    iAppliedBin = iRoiBin;
    return true;
}

bool X2Camera::applyRegionOfAtLeast(int width, int height, bool bHardwareBin, EKR_IMG_TYPE type)
{
    const std::vector<int> vW = SideSizes(width, iFullWidth, iRoiBin, bHardwareBin, 8);
    const std::vector<int> vH = SideSizes(height, iFullHeight, iRoiBin, bHardwareBin, 2);
    // The sizes vW[i] x vH[j] by growing pixel count: a size tried brings the
    // next height of its width, and the first height of a width the next width.
    using Size = std::pair<long long, std::pair<size_t, size_t>>;
    std::priority_queue<Size, std::vector<Size>, std::greater<Size>> q;
    const auto add = [&](size_t i, size_t j) { q.push({static_cast<long long>(vW[i]) * vH[j], {i, j}}); };
    add(0, 0);
    for (int iTries = 0; !q.empty(); iTries++) {
        if (iTries == kMaxRegionTries) {
            DbgPrint(-1, "prepareExposure", "no region of at least %d x %d taken in %d tries\n", width, height,
                     iTries);
            return applyRegion(iFullWidth, iFullHeight, type);
        }
        const auto [i, j] = q.top().second;
        q.pop();
        if (applyRegion(vW[i], vH[j], type))
            return true;
        if (j + 1 < vH.size())
            add(i, j + 1);
        if (j == 0 && i + 1 < vW.size())
            add(i + 1, 0);
    }
    return false;
}

// ---- Exposure time and start --------------------------------------------------------

void X2Camera::setExposureTime(double seconds)
{
    const int id = CameraInfo.iCameraID;
    // The nearest microsecond: seconds x 10^6 often comes out just below a
    // whole number (1.001 s as 1000999.99...). The control takes microseconds
    // as a 32-bit signed value: longer exposures get the longest it takes.
    double dUs = round(seconds * 1000 * 1000);
    if (!(dUs > 0))
        dUs = 0;
    else if (dUs > INT_MAX)
        dUs = INT_MAX;
    const long lWanted = static_cast<long>(dUs);
    long lUs = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    EKRGetControlValue(id, EKR_EXPOSURE, &lUs, &bAuto);
    // Compared in the control's own unit, so that every change it can take is set.
    if (lUs != lWanted) {
        EKRSetControlValue(id, EKR_EXPOSURE, lWanted, EKR_FALSE);
        lUs = 0;
        EKRGetControlValue(id, EKR_EXPOSURE, &lUs, &bAuto);
    }
    iExpMs = static_cast<int>(lUs / 1000);
}

void X2Camera::leaveVideoMode()
{
    if (bVideoMode)
        EKRStopVideoCapture(CameraInfo.iCameraID);
    bVideoMode = false;
}

int X2Camera::startExposure(double seconds, enumPictureType type)
{
    // A single exposure ends video mode, also one that a link to another
    // camera (or the same one again) left behind.
    leaveVideoMode();
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    if (type < PT_LIGHT || type > PT_AUTODARK)
        return X2_ERR_CMD_FAILED;
    prepareExposure();
    iExpStartTick = pTickCount ? pTickCount->elapsed() : 0;
    setExposureTime(seconds);
    bImageReady = false;
    EKRStartExposure(CameraInfo.iCameraID, EKR_FALSE);
    iRetryCount = 0;
    return 0;
}

int X2Camera::CCStartExposure(const enumCameraIndex&, const enumWhichCCD&, const double& seconds,
                              enumPictureType type, const int&, const bool&)
{
    HostLock lock(pIOMutex);
    return startExposure(seconds, type);
}

int X2Camera::CCStartExposureAdditionalArgInterface(const enumCameraIndex&, const enumWhichCCD&,
                                                    const double& seconds, enumPictureType type, const int&,
                                                    const bool&, const int& mode)
{
    HostLock lock(pIOMutex);
    if (mode == kModeLongExposure)
        return startExposure(seconds, type); // already under the host lock
    // Refused as the plain start refuses: nothing changes.
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    if (mode != kModeHighSpeed)
        return X2_ERR_CMD_FAILED;
    const int id = CameraInfo.iCameraID;
    if (!bVideoMode)
        EKRStopExposure(id);
    bVideoMode = true;
    prepareExposure();
    setExposureTime(seconds);
    if (iExpMs != iLastExpMs) {
        iVideoWaitMs = iExpMs > 999 ? iExpMs + 2000 : 2 * iExpMs + 500;
        iLastExpMs = iExpMs;
    }
    EKRStartVideoCapture(id);
    return 0;
}

// ---- Completion and end ---------------------------------------------------------------

int X2Camera::CCIsExposureComplete(const enumCameraIndex&, const enumWhichCCD&, bool* complete, unsigned int*)
{
    HostLock lock(pIOMutex);
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    bool bDone = true;
    const int id = CameraInfo.iCameraID;
    if (!bVideoMode) {
        const unsigned uElapsed =
            pTickCount ? static_cast<unsigned>(pTickCount->elapsed()) - static_cast<unsigned>(iExpStartTick) : 0;
        EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
        if (pTickCount && uElapsed > kWatchdogMinMs && uElapsed > 3u * static_cast<unsigned>(iExpMs)) {
            DbgPrint(-1, "CCIsExposureComplete", "no end of exposure after %u ms\n", uElapsed);
            EKRStopExposure(id);
        } else if (EKRGetExpStatus(id, &eState) == EKR_OK && eState == EKR_EXP_WORKING) {
            bDone = false;
        } else if (eState == EKR_EXP_FAILED && iRetryCount++ < kMaxRetries) {
            DbgPrint(-1, "CCIsExposureComplete", "snap image failed, Retry %d!\n", iRetryCount);
            EKRStartExposure(id, EKR_FALSE);
            bDone = false;
        }
    }
    if (complete)
        *complete = bDone;
    return 0;
}

int X2Camera::CCEndExposure(const enumCameraIndex&, const enumWhichCCD&, const bool& aborted, const bool&)
{
    HostLock lock(pIOMutex);
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    const int id = CameraInfo.iCameraID;
    if (aborted)
        EKRStopExposure(id);
    if (bVideoMode)
        return 0;
    EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
    if (EKRGetExpStatus(id, &eState) == EKR_OK && eState == EKR_EXP_SUCCESS) {
        ensureImgBuf();
        // Only a fetched image is handed to the host.
        bImageReady = EKRGetDataAfterExp(id, pImgBuf, iImgBufLen) == EKR_OK;
        if (!bImageReady)
            DbgPrint(-1, "CCEndExposure", "no image after the exposure\n");
    }
    return 0;
}

// ---- Image buffer and read-out -----------------------------------------------------

int X2Camera::GetBufLen()
{
    int w = 0, h = 0, bin = 0;
    EKR_IMG_TYPE eType = EKR_IMG_LIST_END;
    if (EKRGetROIFormat(CameraInfo.iCameraID, &w, &h, &bin, &eType) != EKR_OK || w <= 0 || h <= 0)
        return 0;
    const long long llPixels = static_cast<long long>(w) * h;
    const long long llBytes = eType == EKR_IMG_RAW16                              ? llPixels * 2
                              : (eType == EKR_IMG_RAW8 || eType == EKR_IMG_Y8) ? llPixels
                                                                                : 0;
    return llBytes > INT_MAX ? 0 : static_cast<int>(llBytes);
}

void X2Camera::ensureImgBuf()
{
    const int iNeed = GetBufLen();
    if (pImgBuf && iImgBufLen >= iNeed)
        return;
    DeleteImgBuf();
    pImgBuf = new (std::nothrow) unsigned char[iNeed > 0 ? iNeed : 1];
    iImgBufLen = pImgBuf ? iNeed : 0;
}

int X2Camera::CCReadoutImage(const enumCameraIndex&, const enumWhichCCD&, const int& width, const int& height,
                             const int& rowBytes, unsigned char* mem)
{
    HostLock lock(pIOMutex);
    if (!isLinked())
        return X2_ERR_NOT_LINKED;
    const int id = CameraInfo.iCameraID;
    if (bVideoMode) {
        ensureImgBuf();
        if (EKRGetVideoData(id, pImgBuf, iImgBufLen, iVideoWaitMs) != EKR_OK) {
            bImageReady = false;
            return X2_ERR_NO_IMAGE;
        }
    } else if (!bImageReady) {
        return X2_ERR_NO_IMAGE;
    }
    bImageReady = false;
    return copyOverlap(width, height, rowBytes, mem) ? 0 : X2_ERR_NO_IMAGE;
}

bool X2Camera::copyOverlap(int width, int height, int rowBytes, unsigned char* mem)
{
    const int iBin = Prepared.iBin;
    CamRegion cam;
    const bool bRead = readCamRegion(&cam);
    iCamStartX = cam.iX;
    iCamStartY = cam.iY;
    iRoiWidth = cam.iWidth;
    iRoiHeight = cam.iHeight;
    iRoiBin = cam.iBin;
    if (!bRead || cam.iBin != iBin || !regionHolds(cam, width, height)) {
        DbgPrint(-1, "CCReadoutImage",
                 "the image (%d,%d) %d x %d at bin %d does not hold the subframe (%d,%d) %d x %d at bin %d\n", cam.iX,
                 cam.iY, cam.iWidth, cam.iHeight, cam.iBin, iLeft, iTop, width, height, iBin);
        return false;
    }
    if (!mem || !pImgBuf || width <= 0 || height <= 0 || rowBytes <= 0 || iRoiWidth <= 0)
        return true;

    // Overlap of the host's subframe with the camera's region, in a type
    // that holds any origin plus any size: it starts at pixel (dx, dy) of
    // the camera's image and at pixel (hx, hy) of the host's subframe (not
    // at 0 where the subframe begins off the sensor, left or above).
    const long long llLeft = iLeft, llTop = iTop, llCamX = iCamStartX, llCamY = iCamStartY;
    const long long dx = std::max(llLeft - llCamX, 0LL);
    const long long dy = std::max(llTop - llCamY, 0LL);
    const long long hx = std::max(llCamX - llLeft, 0LL);
    const long long hy = std::max(llCamY - llTop, 0LL);
    const long long cw = std::min(llCamX + iRoiWidth, llLeft + width) - std::max(llCamX, llLeft);
    const long long ch = std::min(llCamY + iRoiHeight, llTop + height) - std::max(llCamY, llTop);
    if (cw <= 0 || ch <= 0)
        return true;

    const bool b16 = cam.eType == EKR_IMG_RAW16;
    const bool bWiden = !b16 && rowBytes / width == 2;
    const size_t szInPixel = b16 ? 2 : 1;
    const size_t szOutPixel = b16 || bWiden ? 2 : 1;
    // Never more than the host's row holds.
    const long long llRowPixels = rowBytes / static_cast<long long>(szOutPixel);
    if (hx >= llRowPixels)
        return true;
    const size_t szPixels = static_cast<size_t>(std::min(cw, llRowPixels - hx));
    const size_t szImageRow = static_cast<size_t>(iRoiWidth) * szInPixel;
    for (long long r = 0; r < ch; r++) {
        const size_t szFrom = static_cast<size_t>(dy + r) * szImageRow + static_cast<size_t>(dx) * szInPixel;
        if (szFrom + szPixels * szInPixel > static_cast<size_t>(iImgBufLen))
            return false; // only from inside the fetched image
        const unsigned char* src = pImgBuf + szFrom;
        unsigned char* dst =
            mem + static_cast<size_t>(hy + r) * static_cast<size_t>(rowBytes) + static_cast<size_t>(hx) * szOutPixel;
        if (bWiden) {
            for (size_t x = 0; x < szPixels; x++) {
                const uint16_t usValue = src[x];
                memcpy(dst + 2 * x, &usValue, 2);
            }
        } else {
            memcpy(dst, src, szPixels * szOutPixel);
        }
    }
    return true;
}

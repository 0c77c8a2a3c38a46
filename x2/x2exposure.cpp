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

// Sizes a search for a region the camera takes may ask before it gives up.
const int kMaxRegionTries = 1000;
// Regions the camera takes but whose start leaves them short of the
// subframe, each of which makes the search start again from a larger size,
// before the search gives up.
const int kMaxShortRegions = 6;
// Restarts of a failed single exposure before it is given up.
const int kMaxRetries = 3;
// The watchdog calls an exposure finished when this many milliseconds and
// three times its length have passed.
const unsigned kWatchdogMinMs = 10000;

// The camera's units (sensor pixels of a side of the region, and output
// pixels while the sensor bins) and the plug-in's grid for subframe origins.
const int kColumnUnit = 8, kRowUnit = 2;
const int kColumnOriginStep = 4, kRowOriginStep = 2;
// A side of the subframe of at most this many pixels is first asked as one
// pixel more (and the origin's step more off the grid).
const int kSmallSide = 127;

// Whether a side of n output pixels is in the camera's unit: n x bin a
// multiple of unit, and while the sensor bins n itself.
bool InUnit(long long n, int bin, bool bHardwareBin, int unit)
{
    return n * bin % unit == 0 && (!bHardwareBin || n % unit == 0);
}

// The smallest size of at least need in the camera's unit below full; full
// when there is none.
int AcceptedSize(long long need, int full, int bin, bool bHardwareBin, int unit)
{
    for (long long n = std::max(need, 1LL); n < full; n++)
        if (InUnit(n, bin, bHardwareBin, unit))
            return static_cast<int>(n);
    return full;
}

// The size first asked for one side of the region for a side of the
// subframe at an origin (unit as for InUnit, originStep the origin's grid): a
// small side as 128 pixels, a side off the grid with room for the camera's
// start moved back, rounded up to the unit, and any size at or past the
// full side as it.
int CameraSize(int size, int origin, int bin, bool bHardwareBin, int full, int unit, int originStep)
{
    const bool bOffGrid = origin % originStep != 0;
    if (size <= kSmallSide)
        return kSmallSide + 1 + (bOffGrid ? originStep : 0);
    if (size >= full)
        return full;
    if (bHardwareBin)
        return (size + unit - 1) / unit * unit + (bOffGrid ? unit : 0);
    return AcceptedSize(size + (bOffGrid ? originStep : 0LL), full, bin, false, unit);
}

// The sizes of one side to try for a region of at least need: need itself
// (some cameras take any size), then each larger one in the camera's unit
// below the full side, then the full side.
std::vector<int> SideSizes(long long need, int full, int bin, bool bHardwareBin, int unit)
{
    std::vector<int> v{static_cast<int>(std::min<long long>(std::max(need, 1LL), full))};
    while (v.back() < full)
        v.push_back(AcceptedSize(v.back() + 1LL, full, bin, bHardwareBin, unit));
    return v;
}

// Int value of a wider one, clamped to the int range.
int ClampToInt(long long v)
{
    return static_cast<int>(std::min<long long>(std::max<long long>(v, INT_MIN), INT_MAX));
}

// The part [llFirst, llEnd) of one side of the host's subframe that lies on
// the sensor, limit binned pixels long; empty when none does.
struct Span {
    long long llFirst, llEnd;
    Span(int origin, long long size, int limit)
        : llFirst(std::max<long long>(origin, 0)), llEnd(std::min<long long>(origin + size, limit))
    {
    }
    bool Empty() const { return llEnd <= llFirst; }
    // The region's side to ask for at the least, and its start.
    long long Length() const { return Empty() ? 1 : llEnd - llFirst; }
    int Start() const { return Empty() ? 0 : ClampToInt(llFirst); }
    // Whether the camera's side from start, size pixels long, holds it.
    bool Within(long long start, long long size) const
    {
        return Empty() || (start <= llFirst && start + size >= llEnd);
    }
    // The sides the camera took from one start asked that ended short of
    // the part: the start, the last side's size and end, and how many sides
    // before it, each shorter than the next, ended at the same place.
    struct ShortEnds {
        int iAsk = -1;
        long long llSize = 0, llEnd = 0;
        int iSameEnd = 0;
    };
    // After a side the camera took from camStart, size pixels long, that
    // falls short of this part: the start asked (*pAsk) moves back by as
    // much as the camera put it past the part's, and the side needs (*pNeed)
    // at least the part's end from the earlier of the camera's start and the
    // one asked. A side that ends short of the part at the same place as the
    // two shorter ones asked before it from the same start shows a camera
    // that holds its regions' end there, moving the start back as the side
    // grows: only the full side (full) reaches the part. The 841 MM Pro in
    // hardware bin 3 ends every region below its full height by its last row
    // but two.
    void Learn(long long camStart, long long size, int full, int* pAsk, long long* pNeed, ShortEnds* pEnds) const
    {
        const int iAsked = *pAsk;
        const long long llCamEnd = camStart + size;
        if (camStart > llFirst)
            *pAsk = ClampToInt(std::max(llFirst - (camStart - llFirst), 0LL));
        *pNeed = std::max(*pNeed, llEnd - std::min<long long>(camStart, *pAsk));
        if (llCamEnd >= llEnd)
            return;
        const bool bSame = pEnds->iAsk == iAsked && size > pEnds->llSize && llCamEnd == pEnds->llEnd;
        *pEnds = {iAsked, size, llCamEnd, bSame ? pEnds->iSameEnd + 1 : 0};
        if (pEnds->iSameEnd >= 2)
            *pNeed = std::max<long long>(*pNeed, full);
    }
};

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

void X2Camera::fullFrame(int binX, int binY, bool bHardwareBin, int* pWidth, int* pHeight) const
{
    const auto largest = [&](int limit, int bin, int unit) {
        for (int n = limit; n > 0; n--)
            if (InUnit(n, bin, bHardwareBin, unit))
                return n;
        return 0;
    };
    *pWidth = largest(CameraInfo.iMaxWidth / binX, binX, kColumnUnit);
    *pHeight = largest(CameraInfo.iMaxHeight / binY, binY, kRowUnit);
}

bool X2Camera::usesHardwareBinUnits()
{
    long lValue = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    int iMin = 0, iMax = 0;
    return getControlRange(CameraInfo.iCameraID, EKR_HARDWARE_BIN, &iMin, &iMax) &&
           EKRGetControlValue(CameraInfo.iCameraID, EKR_HARDWARE_BIN, &lValue, &bAuto) == EKR_OK && lValue != 0;
}

void X2Camera::prepareExposure()
{
    const bool bHardwareBin = usesHardwareBinUnits();
    const int bin = iRoiBin;
    const EKR_IMG_TYPE eType = static_cast<EKR_IMG_TYPE>(iImgType);
    fullFrame(bin, bin, bHardwareBin, &iFullWidth, &iFullHeight);

    PreparedSubframe sub = {iLeft, iTop, iSubWidth, iSubHeight, bin, bHardwareBin, iImgType, true};
    // The subframe prepared last, asked again while the camera still has the
    // region made for it: nothing is sent.
    CamRegion now;
    if (!(sub == Prepared && readCamRegion(&now) && now == PreparedRegion)) {
        sub.bCovered = fitRegion(bHardwareBin, eType);
        if (!readCamRegion(&PreparedRegion))
            PreparedRegion = CamRegion();
        Prepared = sub;
        if (!sub.bCovered)
            DbgPrint(-1, "prepareExposure", "no region of the camera holds the subframe (%d,%d) %d x %d at bin %d\n",
                     iLeft, iTop, iSubWidth, iSubHeight, bin);
    }
    iCamStartX = PreparedRegion.iX;
    iCamStartY = PreparedRegion.iY;
    iRoiWidth = PreparedRegion.iWidth;
    iRoiHeight = PreparedRegion.iHeight;
}

bool X2Camera::readCamRegion(CamRegion* r)
{
    const int id = CameraInfo.iCameraID;
    return EKRGetStartPos(id, &r->iX, &r->iY) == EKR_OK &&
           EKRGetROIFormat(id, &r->iWidth, &r->iHeight, &r->iBin, &r->eType) == EKR_OK;
}

bool X2Camera::regionHolds(const CamRegion& r, long long width, long long height) const
{
    if (r.iBin < 1)
        return false;
    return Span(iLeft, width, CameraInfo.iMaxWidth / r.iBin).Within(r.iX, r.iWidth) &&
           Span(iTop, height, CameraInfo.iMaxHeight / r.iBin).Within(r.iY, r.iHeight);
}

bool X2Camera::setRegion(int width, int height, int x, int y, EKR_IMG_TYPE type, CamRegion* r)
{
    const bool bHas = readCamRegion(r) && r->iWidth == width && r->iHeight == height && r->iBin == iRoiBin &&
                      r->eType == type;
    if (!bHas && !setCamROI(width, height, iRoiBin, type))
        return false;
    // Also after a new size, which may have moved the start.
    if (!readCamRegion(r) || r->iX != x || r->iY != y) {
        EKRSetStartPos(CameraInfo.iCameraID, x, y);
        if (!readCamRegion(r))
            return false;
    }
    return r->iBin == iRoiBin && r->iWidth == width && r->iHeight == height && r->eType == type;
}

bool X2Camera::fitRegion(bool bHardwareBin, EKR_IMG_TYPE type)
{
    const int bin = iRoiBin;
    const Span sx(iLeft, iSubWidth, CameraInfo.iMaxWidth / bin), sy(iTop, iSubHeight, CameraInfo.iMaxHeight / bin);
    int iAskX = sx.Start(), iAskY = sy.Start();
    long long llNeedWidth = sx.Length(), llNeedHeight = sy.Length();
    Span::ShortEnds endsX, endsY;
    enum Outcome { kRefused, kShort, kHolds };
    // Gives the camera a region; a region taken whose start leaves it short
    // of the subframe tells the start to ask and the size needed.
    const auto attempt = [&](int width, int height) {
        CamRegion r;
        if (!setRegion(width, height, iAskX, iAskY, type, &r))
            return kRefused;
        if (sx.Within(r.iX, r.iWidth) && sy.Within(r.iY, r.iHeight))
            return kHolds;
        DbgPrint(-1, "prepareExposure", "region %d x %d at (%d,%d) short of the subframe\n", r.iWidth, r.iHeight,
                 r.iX, r.iY);
        if (!sx.Within(r.iX, r.iWidth))
            sx.Learn(r.iX, r.iWidth, iFullWidth, &iAskX, &llNeedWidth, &endsX);
        if (!sy.Within(r.iY, r.iHeight))
            sy.Learn(r.iY, r.iHeight, iFullHeight, &iAskY, &llNeedHeight, &endsY);
        return kShort;
    };
    // First the size the subframe's part on the sensor rounds to.
    Outcome t = attempt(std::min(CameraSize(ClampToInt(llNeedWidth), iAskX, bin, bHardwareBin, iFullWidth,
                                            kColumnUnit, kColumnOriginStep),
                                 iFullWidth),
                        std::min(CameraSize(ClampToInt(llNeedHeight), iAskY, bin, bHardwareBin, iFullHeight,
                                            kRowUnit, kRowOriginStep),
                                 iFullHeight));
    if (t == kHolds)
        return true;
    // No region of the camera holds a subframe longer than the full frame.
    if (llNeedWidth > iFullWidth || llNeedHeight > iFullHeight)
        return false;
    // Then the smallest size the camera takes, by pixel count, from the one
    // needed up to the full frame: a size tried brings the next height of its
    // width, and the first height of a width the next width. A region taken
    // that falls short starts the search again from the size it then needs.
    int iShort = t == kShort, iTries = 1;
    bool bSearch = true;
    while (bSearch && iShort < kMaxShortRegions && llNeedWidth <= iFullWidth && llNeedHeight <= iFullHeight) {
        bSearch = false;
        const std::vector<int> vW = SideSizes(llNeedWidth, iFullWidth, bin, bHardwareBin, kColumnUnit);
        const std::vector<int> vH = SideSizes(llNeedHeight, iFullHeight, bin, bHardwareBin, kRowUnit);
        using Size = std::pair<long long, std::pair<size_t, size_t>>;
        std::priority_queue<Size, std::vector<Size>, std::greater<Size>> q;
        const auto add = [&](size_t i, size_t j) { q.push({static_cast<long long>(vW[i]) * vH[j], {i, j}}); };
        add(0, 0);
        while (!q.empty() && iTries++ < kMaxRegionTries) {
            const auto [i, j] = q.top().second;
            q.pop();
            t = attempt(vW[i], vH[j]);
            if (t == kHolds)
                return true;
            if (t == kShort) {
                iShort++;
                bSearch = true;
                break;
            }
            if (j + 1 < vH.size())
                add(i, j + 1);
            if (j == 0 && i + 1 < vW.size())
                add(i + 1, 0);
        }
    }
    DbgPrint(-1, "prepareExposure", "no smaller region of at least %lld x %lld taken (%d tries)\n", llNeedWidth,
             llNeedHeight, iTries);
    return attempt(iFullWidth, iFullHeight) == kHolds;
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
    // The image is of the region the exposure was prepared with; a camera
    // whose region differs now may have taken it with another, so it is
    // placed only when the camera still reports that region.
    const CamRegion& img = PreparedRegion;
    CamRegion cam;
    const bool bRead = readCamRegion(&cam);
    if (bRead && cam.iBin > 0) {
        iCamStartX = cam.iX;
        iCamStartY = cam.iY;
        iRoiWidth = cam.iWidth;
        iRoiHeight = cam.iHeight;
        iRoiBin = cam.iBin;
    }
    const bool b16 = img.eType == EKR_IMG_RAW16;
    const size_t szInPixel = b16 ? 2 : 1;
    const bool bKnownType = b16 || img.eType == EKR_IMG_RAW8 || img.eType == EKR_IMG_Y8;
    if (!bRead || !(cam == img) || img.iBin != Prepared.iBin || !bKnownType || !regionHolds(img, width, height) ||
        static_cast<unsigned long long>(img.iWidth) * static_cast<unsigned>(img.iHeight) * szInPixel >
            static_cast<unsigned long long>(iImgBufLen)) {
        DbgPrint(-1, "CCReadoutImage",
                 "the image (%d,%d) %d x %d at bin %d (camera (%d,%d) %d x %d at bin %d) does not hold the subframe "
                 "(%d,%d) %d x %d at bin %d\n",
                 img.iX, img.iY, img.iWidth, img.iHeight, img.iBin, cam.iX, cam.iY, cam.iWidth, cam.iHeight, cam.iBin,
                 iLeft, iTop, width, height, Prepared.iBin);
        return false;
    }
    if (!mem || !pImgBuf || width <= 0 || height <= 0 || rowBytes <= 0)
        return true;

    // Overlap of the host's subframe with the image's region, in a type that
    // holds any origin plus any size: it starts at pixel (dx, dy) of the image
    // and at pixel (hx, hy) of the host's subframe (not at 0 where the
    // subframe begins off the sensor, left or above). It lies inside the
    // image, which lies inside the fetched buffer (checked above).
    const long long llLeft = iLeft, llTop = iTop, llCamX = img.iX, llCamY = img.iY;
    const long long dx = std::max(llLeft - llCamX, 0LL);
    const long long dy = std::max(llTop - llCamY, 0LL);
    const long long hx = std::max(llCamX - llLeft, 0LL);
    const long long hy = std::max(llCamY - llTop, 0LL);
    const long long cw = std::min(llCamX + img.iWidth, llLeft + width) - std::max(llCamX, llLeft);
    const long long ch = std::min(llCamY + img.iHeight, llTop + height) - std::max(llCamY, llTop);
    if (cw <= 0 || ch <= 0)
        return true;

    const bool bWiden = !b16 && rowBytes / width == 2;
    const size_t szOutPixel = b16 || bWiden ? 2 : 1;
    // Never more than the host's row holds.
    const long long llRowPixels = rowBytes / static_cast<long long>(szOutPixel);
    if (hx >= llRowPixels)
        return true;
    const size_t szPixels = static_cast<size_t>(std::min(cw, llRowPixels - hx));
    const size_t szImageRow = static_cast<size_t>(img.iWidth) * szInPixel;
    for (long long r = 0; r < ch; r++) {
        const unsigned char* src =
            pImgBuf + static_cast<size_t>(dy + r) * szImageRow + static_cast<size_t>(dx) * szInPixel;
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

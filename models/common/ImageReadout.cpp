// The image read-out every skeleton shares (the body of GetImage): take the
// oldest frame from the ring, put pixels where the frame's marks were (by
// the edition's frame layout), decode 16-bit samples, subtract the dark frame
// and apply gamma, correct hot pixels, bin what the sensor did not, flip, and
// deliver the camera's output format into the caller's buffer, never writing
// beyond its length.
#include "common/ImageReadout.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "CameraBase.h"
#include "CirBuf.h"
#include "EKRLog.h"
#include "linuxstubs.h"
#include "common/FrameLayout.h"
#include "usb2/Usb2Firmware.h"

ReadoutFormat ReadoutFormatOf(const CCameraBase& cam)
{
    std::lock_guard<CMutex> view(cam.mtxFrameView);
    ReadoutFormat f;
    const FrameFormat& frames = cam.streamFormat;
    f.iWidth = frames.iWidth;
    f.iHeight = frames.iHeight;
    f.iSoftBin = frames.iSoftBin;
    f.bOut16 = frames.bOut16;
    f.eType = frames.eType;
    f.bRaw = frames.bRaw;
    f.iRowFromAbove = frames.iRowFromAbove;
    f.bFlipColumn = cam.bFlipColumn;
    f.bFlipRow = cam.bFlipRow;
    f.bMonoBin = cam.bMonoBin;
    f.iGamma = cam.iGamma;
    f.bTimeMark = cam.bTimeMark;
    f.bNextHeadCheck = !cam.bSnap && cam.lExposure <= kUsb2NextHeadCheckMaxUs;
    f.uiTag = cam.uiReaderTag;
    f.bFramesInFormat = f.uiTag == cam.uiStreamTag && cam.setFormat == frames;
    return f;
}

namespace {

// What the wait for the next frame's head after a frame was taken found.
enum class NextHead {
    Came,       // the next frame, with the head
    Missing,    // the next frame without it, or none within the wait
    VideoEnded, // none: the video ended first (stopped, its format or capture changed, its capture gone)
    Closing,    // the camera closes
};

// Waits for the next frame's head: up to 2 x the reader's whole wait +
// 500 ms from now, without limit for a reader that waits without one. The
// ring ends the wait when the video ends with no frame left, and when the
// camera closes; a restart that keeps the video's format does not end it,
// and the restarted video's first frame brings the head.
NextHead AwaitNextHead(CCameraBase& cam, unsigned int tag)
{
    const int readerWaitMs = cam.iVideoWaitMs;
    const int limitMs = readerWaitMs < 0 ? -1 : static_cast<int>(std::min(2LL * readerWaitMs + 500, 0x7FFFFFFFLL));
    switch (cam.pCirBuf->CheckBuffHead(kUsb2FrameHead, limitMs, tag)) {
    case CIRBUF_HEAD_OK:
        return NextHead::Came;
    case CIRBUF_HEAD_TIMEOUT:
        DbgPrint(-1, "IsBuffHeadCorrect", "[%s] Read time out wait %dms\n", "IsBuffHeadCorrect", limitMs);
        return NextHead::Missing;
    case CIRBUF_HEAD_WRONG:
        return NextHead::Missing;
    case CIRBUF_HEAD_ENDED:
        break;
    }
    return cam.pCirBuf->IsShut() ? NextHead::Closing : NextHead::VideoEnded;
}

} // namespace

bool TakeUsb2Frame(CCameraBase& cam, int waitMs, bool checkNext, unsigned int tag)
{
    const long bytes = static_cast<long>(cam.FrameBufferBytes());
    for (;;) {
        if (!cam.pCirBuf->SwapBuff(cam.pImgBuf, bytes, waitMs, tag))
            return false;
        if (!FrameMarksCorrect(RecordFrameLayout::Usb2Head, cam.pImgBuf.get(), bytes)) {
            DbgPrint(-1, "GetImage", "*buf head error*\n");
            continue;
        }
        if (!checkNext)
            return true;
        // The capture threads hand on only frames read to their whole
        // length, and this one's own head is right; a next frame without
        // the head shows that it did not end where the next one began (bytes
        // lost within it). A video that ends before the next frame comes
        // leaves nothing to show that: the frame is kept, as a frame of an
        // exposure above 0.1 s always is.
        switch (AwaitNextHead(cam, tag)) {
        case NextHead::Came:
        case NextHead::VideoEnded:
            return true;
        case NextHead::Missing:
            DbgPrint(-1, "GetImage", "*next buf head error*\n");
            continue;
        case NextHead::Closing:
            return false;
        }
        return false;
    }
}

bool ReadOutImage(CCameraBase& cam, const CameraRecord& record, const ReadoutFormat& f, unsigned char* buf, int len,
                  int waitMs)
{
    if (!buf || len <= 0 || !cam.pCirBuf || !cam.pImgBuf)
        return false;
    const int w = f.iWidth, h = f.iHeight, s = f.iSoftBin, gamma = f.iGamma;
    const bool out16 = f.bOut16, raw = f.bRaw, flipColumn = f.bFlipColumn, flipRow = f.bFlipRow;
    const bool monoBin = f.bMonoBin, timeMark = f.bTimeMark;
    const IMAGE_TYPE type = f.eType;
    if (w <= 0 || h <= 0 || s <= 0 || s * w > cam.iMaxWidth || s * h > cam.iMaxHeight)
        return false;
    const int columns = s * w;
    const int rows = s * h;
    const int bytesPerSample = out16 ? 2 : 1;

    // Frames made in another format, or by another capture, are not this
    // read's: it takes none.
    if (!f.bFramesInFormat)
        return false;
    // Nor does a read whose buffer cannot take the whole image in its output
    // format: it never gets a part of one, and the frame stays for a read
    // that can. The conversions below rely on this.
    static const int kOutputBytes[] = {1, 3, 2, 4, 2}; // by IMAGE_TYPE
    if (type < IMAGE_8BIT || type > IMAGE_RAW16 ||
        len < static_cast<long long>(w) * h * kOutputBytes[type])
        return false;
    // The oldest frame's slot becomes the work buffer (no copy); the former
    // work buffer serves the ring as that slot.
    if (record.eFrameLayout == RecordFrameLayout::Usb2Head) {
        if (!TakeUsb2Frame(cam, waitMs, f.bNextHeadCheck, f.uiTag))
            return false;
    } else if (!cam.pCirBuf->SwapBuff(cam.pImgBuf, static_cast<long>(cam.FrameBufferBytes()), waitMs, f.uiTag)) {
        return false;
    }
    unsigned char* img = cam.pImgBuf.get();
    unsigned short* img16 = reinterpret_cast<unsigned short*>(img);
    CAlgorithm& algo = cam.m_Algorithm;

    if (f.bHeadWordOnly && record.eFrameLayout == RecordFrameLayout::Usb2Head)
        RepairUsb2HeadWord(img, columns, static_cast<long long>(columns) * rows * bytesPerSample);
    else
        RepairFrameMarks(record.eFrameLayout, img, columns, rows, bytesPerSample, record.bColor);
    // The first row from the next row of its colour (two rows down on a
    // colour sensor, one on a mono one); a frame without that row keeps its
    // own. Taken after the marks are repaired: where that row is the last
    // one, it no longer holds the tail mark, and the tail's repair took the
    // first row's pixels as read.
    const int below = record.bColor ? 2 : 1;
    if (f.bFirstRowFromBelow && rows > below) {
        const size_t rowBytes = static_cast<size_t>(columns) * bytesPerSample;
        memcpy(img, img + below * rowBytes, rowBytes);
    }
    // A row the sensor delivers unusable, from the one above it.
    if (f.iRowFromAbove >= 1 && f.iRowFromAbove < rows) {
        const size_t rowBytes = static_cast<size_t>(columns) * bytesPerSample;
        memcpy(img + f.iRowFromAbove * rowBytes, img + (f.iRowFromAbove - 1) * rowBytes, rowBytes);
    }
    if (out16)
        DecodeSamples16(record.eSample16, img, static_cast<long long>(columns) * rows);
    if (out16 && f.fnSamples16)
        f.fnSamples16(img, static_cast<long long>(columns) * rows);

    // The gamma and colour tables are taken under their lock: the setters
    // replace them meanwhile.
    if (out16) {
        if (gamma != 50 && f.bGamma16) {
            std::lock_guard<CMutex> tables(cam.mtxPixelTables);
            algo.Gamma(img16, cam.pGammaLUT16.get(), columns, rows);
        }
    } else {
        cam.DoGetDark();
        cam.SubtractDark();
        if (gamma != 50) {
            std::lock_guard<CMutex> tables(cam.mtxPixelTables);
            algo.Gamma(img, cam.ucGammaLUT8, columns, rows);
        }
    }
    cam.HandleHotPixels(out16);

    if (s > 1) {
        if (record.bColor && !monoBin)
            algo.ColorRAWBin(img, img16, w, h, s, out16);
        else
            algo.MonoBin(img, img16, w, h, s, out16);
    }
    algo.SoftMisc(img, w, h, out16, flipColumn, flipRow);

    const long long pixels = static_cast<long long>(w) * h;
    // The colour conversion's tables, which the white-balance setters replace.
    std::lock_guard<CMutex> tables(cam.mtxPixelTables);
    switch (type) {
    case IMAGE_8BIT:
        if (record.bColor && !raw)
            algo.BayerConv(img, buf, w, h, IMAGE_8BIT, flipColumn, flipRow);
        else
            memcpy(buf, img, static_cast<size_t>(pixels));
        if (timeMark)
            cam.AddTimeMark(buf, w, h, type);
        break;
    case IMAGE_RGB24:
        if (record.bColor) {
            algo.BayerConv(img, buf, w, h, IMAGE_RGB24, flipColumn, flipRow);
        } else {
            for (long long i = 0; i < pixels; i++)
                buf[3 * i] = buf[3 * i + 1] = buf[3 * i + 2] = img[i];
        }
        if (timeMark)
            cam.AddTimeMark(buf, w, h, type);
        break;
    case IMAGE_YUV422:
        if (record.bColor)
            algo.BayerConv(img, buf, w, h, IMAGE_YUV422, flipColumn, flipRow);
        break;
    case IMAGE_GREY32: {
        unsigned int* out = reinterpret_cast<unsigned int*>(buf);
        for (long long i = 0; i < pixels; i++) {
            const unsigned int v = static_cast<unsigned int>(img16[i]) * 0x100401u;
            memcpy(out + i, &v, sizeof v);
        }
        break;
    }
    case IMAGE_RAW16:
        memcpy(buf, img, static_cast<size_t>(pixels * 2));
        break;
    default:
        break;
    }
    return true;
}

/*
 * Drives a simulated FPGA camera through the camera core. The setters clamp and store values under
 * the USB mutex, and a capture thread moves frames from the bulk endpoint into the ring buffer
 * that GetImage reads. InitCamera registers two thread functions: WorkingFunc serves snaps and
 * video, TriggerFunc waits for triggered frames. Both take the frame size once at their start, so
 * a later region change does not reach a running loop.
 */
#include "TestCamera.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "CirBuf.h"
#include "EKRLog.h"
#include "ProductIds.h"
#include "linuxstubs.h"

namespace {

// Table position of a supported product that no camera class drives.
constexpr int kClasslessPosition = 74;

constexpr unsigned long long kLongExposureUs = 999999;
constexpr unsigned long long kExposureMinUs = kTestCameraRecord.iExpMin;
constexpr unsigned long long kExposureMaxUs = kTestCameraRecord.iExpMax;

// How long a single exposure may try before it fails, ms.
constexpr unsigned int kSnapLimitMs = 1000;

} // namespace

unsigned short CTestCamera::DefaultPID()
{
    return PID_cameras[kClasslessPosition].usPID;
}

CTestCamera::CTestCamera(unsigned short pid, const CameraRecord& record)
{
    ApplyCameraRecord(*this, record, pid);
    iCMOSClk = 20000;
    LoadSetting();
}

CTestCamera::~CTestCamera()
{
    // Once this body ends, virtual calls no longer reach this class's overrides, so the camera has
    // to be closed here and not in the base destructor.
    CloseCamera();
}

bool CTestCamera::InitCamera()
{
    if (!bDeviceOpen)
        return false;
    thrCapture.InitFuncPt(WorkingFunc);
    thrTrigger.InitFuncPt(TriggerFunc);
    if (!InitVariable())
        return false;
    FPGAReset();
    StartSensorCLK();
    FPGAStop();
    return true;
}

bool CTestCamera::ResolutionAccepted(int width, int height, int bin, IMAGE_TYPE type) const
{
    // memchr would also match a zero byte in the bin table, so bin 0 needs its own test.
    if (!memchr(szSupportedBins, bin, sizeof szSupportedBins) || bin <= 0)
        return false;
    // Width and height count binned pixels: at bin 2 a 128-pixel sensor takes a width of 64, while
    // 65 needs 130 and is refused. The products are long long so that huge arguments cannot
    // overflow.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * bin > iMaxWidth ||
        static_cast<long long>(height) * bin > iMaxHeight)
        return false;
    return type == IMAGE_8BIT || type == IMAGE_RAW16;
}

bool CTestCamera::SetResolution(int width, int height, int bin, IMAGE_TYPE type)
{
    if (!ResolutionAccepted(width, height, bin, type))
        return false;
    // SetStartPos locks mtxUsb again on the same thread, so this relies on CMutex being recursive.
    std::lock_guard<CMutex> lock(mtxUsb);
    iWidth = width;
    iHeight = height;
    iBin = bin;
    iImageType = type;
    bOutput16Bits = (type == IMAGE_RAW16);
    SetFPGAADCWidthOutputWidth(ADC_BIT_HIGH, bOutput16Bits);
    // The FPGA registers take unbinned sensor pixels, so width 64 at bin 2 is written as 128.
    SetFPGAWidth(width * bin);
    SetFPGAHeight(height * bin);
    // The old start may not fit the new region: with x at 64, growing from width 64 to 128 at bin
    // 1 moves it to 0.
    return SetStartPos(iStartX, iStartY);
}

bool CTestCamera::SetStartPos(int x, int y)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    iStartX = std::min(std::max(x, 0), iMaxWidth - iBin * iWidth);
    iStartY = std::min(std::max(y, 0), iMaxHeight - iBin * iHeight);
    return true;
}

bool CTestCamera::SetGain(int gain, bool bAuto)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    bAutoGain = bAuto;
    iGain = std::min(std::max(gain, iGainMin), iGainMax);
    return true;
}

bool CTestCamera::SetRGBBalance(int wbR, int wbB, bool bAuto)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    bAutoWB = bAuto;
    iWB_R = std::min(std::max(wbR, iWBMin), iWBMax);
    iWB_B = std::min(std::max(wbB, iWBMin), iWBMax);
    return true;
}

bool CTestCamera::SetExp(unsigned long long us, bool bAuto)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    iSetExpCalls++;
    bAutoExp = bAuto;
    // Clamping comes first, so the stored exposure, the mode and the line count agree. A request
    // of 5 us becomes 32 us and 3 lines; 1,000,000 us is the first whole value that selects
    // long-exposure mode.
    us = std::min(std::max(us, kExposureMinUs), kExposureMaxUs);
    lExposure = us;
    SetLongExpMode(us > kLongExposureUs);
    iExpLines = static_cast<int>(us / 10);
    return true;
}

bool CTestCamera::GetImage(unsigned char* buf, int len, int waitMs)
{
    if (!pCirBuf || !buf || len < 0)
        return false;
    const int bytes = FrameBytes();
    if (!pCirBuf->ReadBuff(pImgBuf.get(), bytes, waitMs, nullptr, ReaderTagOrCurrent()))
        return false;
    // The ring read takes a whole frame, but a shorter caller's buffer receives only its first len
    // bytes.
    memcpy(buf, pImgBuf.get(), static_cast<size_t>(std::min(len, bytes)));
    return true;
}

int CTestCamera::FrameBytes()
{
    std::lock_guard<CMutex> lock(mtxUsb); // where SetResolution stores the region
    // Frames arrive unbinned: 64 x 32 at bin 2 in RAW16 is 128 x 64 x 2 = 16384 bytes, the same as
    // the full region at bin 1.
    return iWidth * iBin * iHeight * iBin * (bOutput16Bits ? 2 : 1);
}

void CTestCamera::WorkingFunc(std::atomic<bool>* run, void* camera)
{
    CTestCamera* cam = static_cast<CTestCamera*>(camera);
    // Read once, so that set-up, loop and clean-up all follow the same mode.
    const bool snap = cam->bSnap;

    cam->ResetDevice();
    cam->SendCMD(REQ_STOP_STREAM);
    cam->FPGAStop();
    DbgPrint(-1, "WorkingFunc", "working thread begin!\n");

    const int bytes = cam->FrameBytes();
    const int half = bytes / 2;
    // Rounded up, so that a last partial block gets a transfer of its own.
    const int transfers = (bytes + XFER_BLOCK_SIZE - 1) / XFER_BLOCK_SIZE;
    cam->iDropFrames = 0;
    cam->pCirBuf->ResetCirBuff();
    if (!snap) {
        cam->iAutoExpCeilingUs = 100000;
        cam->StartAutoControlThr();
    }
    cam->SendCMD(REQ_START_STREAM);
    cam->FPGAStart();
    cam->ResetEndPoint(XFER_ENDPOINT);
    cam->initAsyncXfer(bytes, transfers, XFER_BLOCK_SIZE, XFER_ENDPOINT, cam->pXferBuf.get());
    const unsigned int snapStart = GetTickCount();

    for (;;) {
        // Only snaps have a deadline. It is tested once per pass, so dropped frames are retried
        // until it has passed.
        if (snap && GetTickCount() - snapStart > kSnapLimitMs) {
            DbgPrint(-1, "WorkingFunc", "snap Exp: EXP_FAILED\n");
            cam->iCaptureStatus = EKR_EXP_FAILED;
            break;
        }
        if (!*run)
            break;
        // The wait grows with the exposure: 10000 us gives 10 + 200 = 210 ms.
        const unsigned int waitMs = static_cast<unsigned int>(cam->lExposure / 1000) + 200;
        int got = 0;
        cam->startAsyncXfer(waitMs, 100, &got, nullptr, bytes);
        if (got < bytes) {
            cam->iDropFrames++;
            cam->ResetEndPoint(XFER_ENDPOINT);
            continue;
        }
        // Marker positions count 16-bit words: an 8192-byte frame has half = 4096, so the tail
        // marker belongs at word 4095.
        const int r = cam->pCirBuf->InsertBuff(cam->pXferBuf.get(), bytes, FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK, half - 1, 1,
                                                half - 2);
        if (r == CIRBUF_INSERT_OK) {
            if (!snap)
                cam->KeepAutoFrame(cam->pXferBuf.get(), static_cast<size_t>(bytes));
            // The next frame lands in the same buffer; with these words cleared, this frame's
            // markers cannot pass for the next one's. KeepAutoFrame runs before this and gets the
            // frame as it arrived.
            unsigned short* words = reinterpret_cast<unsigned short*>(cam->pXferBuf.get());
            words[0] = words[1] = words[half - 2] = words[half - 1] = 0;
            if (snap) {
                cam->iCaptureStatus = EKR_EXP_SUCCESS;
                break;
            }
        } else {
            cam->iDropFrames++;
            if (r == CIRBUF_INSERT_INVALID)
                cam->ResetEndPoint(XFER_ENDPOINT);
        }
    }

    cam->iDropFrames = 0;
    cam->FPGAStop();
    cam->SendCMD(REQ_STOP_STREAM);
    cam->ResetEndPoint(XFER_ENDPOINT);
    // A snap leaves its frame in the ring, because GetImage may read it after this thread has
    // ended.
    if (!snap)
        cam->pCirBuf->ResetCirBuff();
    cam->releaseAsyncXfer();
    if (!snap)
        cam->StopAutoControlThr();
    DbgPrint(-1, "WorkingFunc", "working thread exit!\n");
    const int status = cam->iCaptureStatus;
    // A snap stopped before its frame arrived still has the status EKR_EXP_WORKING here; reporting
    // it as failed keeps a caller from waiting on a finished thread.
    cam->iExpStatus = (status == EKR_EXP_WORKING) ? EKR_EXP_FAILED : status;
}

void CTestCamera::TriggerFunc(std::atomic<bool>* run, void* camera)
{
    CTestCamera* cam = static_cast<CTestCamera*>(camera);
    cam->ResetDevice();
    cam->WriteFPGAREG(FPGA_REG_SYNC_OUT, 3);
    cam->SendCMD(REQ_STOP_STREAM);
    cam->FPGAStop();
    DbgPrint(-1, "TriggerFunc", "Trigger working thread begin!\n");

    const int bytes = cam->FrameBytes();
    const int half = bytes / 2;
    cam->iDropFrames = 0;
    cam->pCirBuf->ResetCirBuff();
    cam->SendCMD(REQ_START_STREAM);
    cam->FPGAStart();
    cam->ResetEndPoint(XFER_ENDPOINT);
    // The result is the number of transfers that make up one frame; without a positive count the
    // loop is skipped and finishAsyncXfer is not called.
    const int transfers = cam->beginAsyncXfer(XFER_ENDPOINT, cam->pXferBuf.get(), bytes, kTriggerWaitMs);

    while (transfers > 0 && *run) {
        int got = 0;
        int rc = cam->waitForAsyncXfer(0, &got);
        // A timeout on the first transfer only means that no frame has begun, so it counts as no
        // drop and gives the loop a chance to see a stop request.
        if (rc == LIBUSB_ERROR_TIMEOUT)
            continue; // no trigger yet
        int sum = got;
        for (int i = 1; rc == 0 && i < transfers; i++) {
            cam->waitForAsyncXfer(i, &got);
            sum += got;
        }
        // rc covers just the first transfer; a short later one shows up as a sum below the frame
        // size. The sum is tested before InsertBuff, so incomplete frames never reach the ring.
        if (rc != 0 || sum != bytes ||
            cam->pCirBuf->InsertBuff(cam->pXferBuf.get(), bytes, FRAME_HEAD_MARK, 0, FRAME_TAIL_MARK, half - 1, 1,
                                     half - 2) != CIRBUF_INSERT_OK) {
            cam->iDropFrames++;
            continue;
        }
        DbgPrint(-1, "TriggerFunc", "Ext Trig:Get one Frame.\n");
        unsigned short* words = reinterpret_cast<unsigned short*>(cam->pXferBuf.get());
        words[0] = words[1] = words[half - 2] = words[half - 1] = 0;
    }

    cam->iDropFrames = 0;
    cam->FPGAStop();
    cam->SendCMD(REQ_STOP_STREAM);
    cam->ResetEndPoint(XFER_ENDPOINT);
    if (transfers > 0)
        cam->finishAsyncXfer(transfers);
    DbgPrint(-1, "TriggerFunc", "Trig working thread exit!\n");
}

sim::CameraProfile TestCameraProfile(unsigned short pid, double frameIntervalUs)
{
    sim::CameraProfile p;
    p.strName = "EKR test camera";
    p.usProductId = pid;
    p.dFrameIntervalUs = frameIntervalUs;
    return p;
}

// CCameraBase: construction and destruction, buffers, open and close, capture
// and exposure control, camera modes and trigger outputs, the camera settings
// file and the per-camera debug switches.
//
// Capture and exposure states. iExpStatus is what the public interface reports,
// iCaptureStatus the running capture thread's own view:
//   StartCapture starts a thread          -> both 1 (working)
//   StartCapture cannot start the thread  -> iExpStatus 3 (failed)
//   single exposure: frame in the ring    -> iCaptureStatus 2 (capture or trigger thread)
//   single exposure: no frame in time     -> iCaptureStatus 3 (capture thread)
//   the capture or trigger thread ends    -> iExpStatus = iCaptureStatus, 1 -> 3
//   GetImageAfterExp ran (state was 2)    -> iExpStatus 0 (idle)
// A single exposure in a trigger mode waits for its trigger without a time
// limit: a stop ends it (failed).
#include "CameraBase.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "CirBuf.h"
#include "EKRLog.h"
#include "XMLconfig.h"
#include "linuxstubs.h"

namespace {

const char* const kSettingsFile = "EKRconfig.xml";

// Bytes of the settings key ("software\" + the short name).
constexpr int kSubKeyBytes = 256;
// 49152 bytes (0xC000) per transfer of the direct-register models.
constexpr int kXferCountUnit = 49152;

// Longest exposure kept from the settings file, microseconds.
constexpr unsigned long long kLoadedExposureMax = 100000;

// Highest libusb debug level (LIBUSB_LOG_LEVEL_DEBUG).
constexpr int kLibusbLogLevelMax = 4;

} // namespace

// ===========================================================================
// Construction and destruction
// ===========================================================================

CCameraBase::CCameraBase()
{
    // The members carry their defaults from the class definition; what is left
    // is the information line, the shared colour tables and the two owned
    // buffers. Nothing here touches the device.
    SysInfo();
    m_Algorithm.RGBYUV_Init();
    pHardBinOffsetTable.reset(new (std::nothrow) signed char[HARD_BIN_OFFSET_TABLE_SIZE]);
    if (pHardBinOffsetTable)
        memset(pHardBinOffsetTable.get(), HARD_BIN_NO_OFFSET, HARD_BIN_OFFSET_TABLE_SIZE);
}

CCameraBase::~CCameraBase()
{
    DbgPrint(-1, "~CCameraBase", "~CCameraBase\n");

    // The model's CloseCamera has stopped the threads. When it could not (a
    // device that was already closed under a running thread), they are stopped
    // here before anything they use is freed.
    thrCapture.Stop();
    thrTrigger.Stop();
    thrAutoControl.Stop();

    pGammaLUT16.reset();
    pDarkAccum.reset();
    pDarkROI.reset();
    pDarkHotList.reset();
    pHPCMapFull.reset();
    pHPCMapROI.reset();
    pHotRows.reset();
    pHotCols.reset();
    pHPCList.reset();

    if (pCirBuf) {
        pCirBuf->StopInstBufThr();
        pCirBuf.reset();
    }

    pXferBuf.reset();
    pAutoFrame.reset();
    pImgBuf.reset();
    pHardBinOffsetTable.reset();
    pszRegSubKey.reset();
    // The threads, the algorithms and the locks are destroyed with the members,
    // in reverse order of declaration, then the transport.
}

bool CCameraBase::InitVariable()
{
    if (!LockCapture())
        return false;
    std::lock_guard<CSlotMutex> lock(mtxCapture, std::adopt_lock);

    // A second initialisation of a capturing camera: the threads stop first, so
    // no buffer changes under them. The buffers themselves are kept.
    if (IsCaptureRunning())
        StopCapture();

    {
        std::lock_guard<CMutex> tables(mtxPixelTables); // a reader may still be converting a frame
        m_Algorithm.SetBayer(iBayerPattern);
    }

    if (iMaxWidth <= 0 || iMaxHeight <= 0) {
        DbgPrint(-1, "InitVariable", "sensor size %d x %d not set\n", iMaxWidth, iMaxHeight);
        return false;
    }
    const size_t pixels = static_cast<size_t>(iMaxWidth) * static_cast<size_t>(iMaxHeight);
    const size_t frameBytes = 2 * pixels;
    if (uBufBytes != 0 && uBufBytes != frameBytes) {
        // The sensor size is a constant of the model; buffers that a reader or
        // the copier may use are never exchanged.
        DbgPrint(-1, "InitVariable", "sensor size changed after the buffers were made\n");
        return false;
    }
    uBufBytes = frameBytes;

    if (!pGammaLUT16)
        pGammaLUT16.reset(new (std::nothrow) unsigned short[65536]());
    // The hot-pixel maps are made when hot-pixel correction first needs them
    // (CameraBaseHPC.cpp): most cameras never turn it on, and zeroing a
    // sensor-sized map at every open costs more than the open's requests.
    // Once made, the buffers are not looked at here again: a reader
    // exchanges the work buffer's memory with a ring slot's meanwhile.
    if (bBuffersMade)
        return true;
    if (!pCirBuf) {
        pCirBuf.reset(new (std::nothrow) CirBuf(static_cast<long>(frameBytes), 2));
        if (pCirBuf)
            pCirBuf->StartInstBufThr();
    }
    // The transfer and work buffers are written before they are read: left
    // as the allocator gives them, their pages are taken only as frames of
    // that size arrive (a camera of a large sensor that runs small regions
    // does not hold its full-frame buffers in memory).
    if (!pXferBuf)
        pXferBuf = NewFrameMemory(frameBytes);
    if (!pImgBuf)
        pImgBuf = NewFrameMemory(frameBytes);

    if (!pGammaLUT16 || !pCirBuf || !pXferBuf || !pImgBuf) {
        DbgPrint(-1, "InitVariable", "not enough memory for the buffers\n");
        return false;
    }
    bBuffersMade = true;
    return true;
}

void CCameraBase::SysInfo()
{
    struct utsname info;
    if (uname(&info) != 0) {
        perror("uname");
        return;
    }
    DbgPrint(-1, "SysInfo", "%s\n", info.sysname);
    DbgPrint(-1, "SysInfo", "%s\n", info.version);
    DbgPrint(-1, "SysInfo", "%s\n", info.machine);
}

void CCameraBase::SetMemSave(bool) {}

// ===========================================================================
// Base behaviour of the virtual operations that most models override
// ===========================================================================

int CCameraBase::GetGain(bool* pbAuto)
{
    // The automatic passes set both under the register lock.
    std::lock_guard<CMutex> lock(mtxUsb);
    if (pbAuto)
        *pbAuto = bAutoGain;
    return iGain;
}

int CCameraBase::GetGamma()
{
    std::lock_guard<CMutex> lock(mtxUsb);
    return iGamma;
}

bool CCameraBase::SetBrightness(int)
{
    return false;
}

bool CCameraBase::SetHighSpeedMode(bool)
{
    return false;
}

bool CCameraBase::SetHardwareBin(bool)
{
    return false;
}

bool CCameraBase::SetEnableDDR(bool)
{
    return false;
}

bool CCameraBase::SetFPSPerc(int, bool)
{
    return false;
}

bool CCameraBase::SetOverCLKPerc(int)
{
    return false;
}

void CCameraBase::SetPattern(int) {}

float CCameraBase::GetSensorTempInside()
{
    return 0;
}

bool CCameraBase::IsHardBinRun()
{
    return bHardwareBin && iBin > 1;
}

bool CCameraBase::GetRollingInterval(int&)
{
    return false;
}

bool CCameraBase::GetSHR0Time(float&)
{
    return false;
}

// ===========================================================================
// Open and close
// ===========================================================================

bool CCameraBase::OpenCamera(int index)
{
    if (bDeviceOpen)
        return true;
    iOpenIndex = index;
    if (iVID == 0 || iPID == 0) {
        DbgPrint(-1, "OpenCamera", "PID or PID is not assigned\n");
        return false;
    }

    if (pUsbContext)
        libusb_set_option(pUsbContext, LIBUSB_OPTION_LOG_LEVEL, static_cast<int>(ucLibusbLogLevel));
    // The device on the camera's port; the index chooses only for an object
    // that has no port yet.
    if (!OpenBoundDevice(static_cast<unsigned short>(iVID), static_cast<unsigned short>(iPID),
                         static_cast<unsigned char>(index))) {
        DbgPrint(-1, "OpenCamera", "open camera fail\n");
        return false;
    }
    DbgPrint(-1, "OpenCamera", "open camera success\n");

    if (!GetFirmwareVer(&ucFirmwareVer)) {
        CloseCamera();
        bDeviceOpen = false;
        DbgPrint(-1, "OpenCamera", "Failed to get firmware version, close camera\n");
        return false;
    }

    bUSB3Host = IsUSB3Host();
    if (bUSB3Host) {
        DbgPrint(-1, "OpenCamera", "***********USB3.0 Host*********** \n");
        iBusModeBits = 0x21;
        iFPSPerc = iFPSPercUSB3Default;
    } else {
        DbgPrint(-1, "OpenCamera", "***********USB2.0 Host***********\n");
        iBusModeBits = 0x61;
    }

    CameraModeCheck();
    return true;
}

void CCameraBase::CloseCamera()
{
    ShutImageReaders();
    if (!bDeviceOpen) {
        // Threads of a device that was closed under them end all the same,
        // before the model that runs them is destroyed.
        StopCapture();
        return;
    }
    if (bSnap)
        SaveSetting();
    StopCapture();
    CloseDevice();
    DbgPrint(-1, "CloseCamera", "camera closed\n");
}

bool CCameraBase::ReConnectCamera()
{
    DbgPrint(-1, "ReConnectCamera", "reconnect camera\n");
    if (!pUsbHandle)
        return false;
    // The capture thread's transfers belong to the handle that is closed here.
    StopCapture();
    CloseDevice();
    PauseMs(100);
    DbgPrint(-1, "ReConnectCamera", "camera closed\n");
    PauseMs(50);
    if (OpenCamera(iOpenIndex))
        return true;
    PauseMs(1000);
    return OpenCamera(iOpenIndex);
}

// ===========================================================================
// Capture and exposure control
// ===========================================================================

bool CCameraBase::IsCaptureRunning()
{
    return thrCapture.IsRunning() || thrTrigger.IsRunning();
}

bool CCameraBase::StartCapture(bool snap)
{
    if (!LockCapture())
        return false;
    std::lock_guard<CSlotMutex> lock(mtxCapture, std::adopt_lock);
    if (!bDeviceOpen)
        return false;
    if (IsCaptureRunning())
        return true;
    if (bDeviceGone) {
        // The camera has left the bus: no frame can come, no exposure can end.
        DbgPrint(-1, "StartCapture", "the camera is gone\n");
        iExpStatus = EKR_EXP_FAILED;
        return false;
    }
    if (!bBuffersMade) {
        // InitCamera has not made the buffers: no thread may run, and a
        // single exposure asked for now shows as failed.
        DbgPrint(-1, "StartCapture", "camera not initialised\n");
        iExpStatus = EKR_EXP_FAILED;
        return false;
    }
    // A capture the FPGA was not told about would run in the other mode.
    if (bTellCaptureMode && !TellFpgaCaptureMode(snap)) {
        DbgPrint(-1, "StartCapture", "the FPGA did not take the capture mode\n");
        iExpStatus = EKR_EXP_FAILED;
        return false;
    }

    iExpStatus = EKR_EXP_WORKING;
    iCaptureStatus = EKR_EXP_WORKING;
    {
        // The capture's tag: a video restarted in the format of the video it
        // paused goes on serving the reads waiting across the restart, with
        // the frames that video left; anything else (a single exposure, a
        // video after a stop or in another format) is a capture of its own,
        // whose frames no earlier read takes.
        std::lock_guard<CMutex> usb(mtxUsb);
        std::lock_guard<CMutex> view(mtxFrameView);
        const FrameFormat format = CurrentFrameFormat();
        unsigned int tag = uiStreamTag;
        const bool continues = !snap && !bSnap && bCapturePaused && tag != 0 && format == streamFormat;
        if (!continues)
            tag = NextStreamTag(tag);
        streamFormat = format;
        setFormat = format;
        bSnap = snap;
        uiStreamTag = tag;
        if (continues) {
            pCirBuf->ResumeCapture();
        } else {
            // A single exposure's frame left unread (or any frame of an
            // earlier capture) goes now: a reader asking before the thread
            // has begun must wait for this capture's first frame. The thread
            // finds the ring empty and the dropped-frame count at 0.
            iDropFrames = 0;
            pCirBuf->ResetCirBuff(tag);
        }
    }
    DbgPrint(-1, "StartCapture", "start capture create thread\n");

    // The pause ends before the thread runs: a thread that ends by itself at
    // once (the camera gone) must find it over, or the end of its capture
    // would never reach the ring. The ring, resumed above, keeps the readers
    // waiting meanwhile.
    bCapturePaused = false;
    bRestartDue = false;
    const bool trigger = TriggerCapture();
    if (trigger) {
        std::lock_guard<std::mutex> setUp(mtxSetUp);
        bSetUpUnawaited = true;
        bSetUpRestarts = false;
        bSettingUp = true;
        eSetUpResult = TriggerSetUp::NotReady;
    }
    ThreadCtrl& thread = trigger ? thrTrigger : thrCapture;
    if (!thread.Start(this)) {
        iExpStatus = EKR_EXP_FAILED;
        pCirBuf->EndCapture();
        if (trigger)
            TriggerSetUpDone(TriggerSetUp::NotReady);
        return false;
    }
    return true;
}

void CCameraBase::TriggerSetUpDone(TriggerSetUp eResult)
{
    {
        std::lock_guard<std::mutex> setUp(mtxSetUp);
        bSettingUp = false;
        eSetUpResult = eResult;
    }
    condSetUp.notify_all();
}

CCameraBase::TriggerSetUp CCameraBase::AwaitTriggerSetUp()
{
    std::unique_lock<std::mutex> setUp(mtxSetUp);
    if (!bSetUpUnawaited)
        return TriggerSetUp::None;
    // A stop clears the thread's run flag before it joins the thread, and a
    // thread stopped before its body ran says nothing: both are looked for
    // between short waits.
    //
    // The bound is on the camera, not on the machine: a request of the
    // set-up it leaves unanswered kTriggerReadyMs (its own time-out, shorter,
    // fails the set-up sooner: a device reset has none). The time is counted
    // look by look while the same request stays under way, each look for at
    // most kLookCountsMs: a machine too busy to run the library's threads on
    // time (this one wakes late) does not use the bound up, and a
    // silent camera still fails the start once it has left the request
    // unanswered through kTriggerReadyMs of looks.
    using Clock = std::chrono::steady_clock;
    constexpr auto kLook = std::chrono::milliseconds(10);
    constexpr long long kLookCountsMs = 20;
    unsigned int request = 0;     // the request under way at the last look (0: none)
    long long unansweredMs = 0;   // how long it has been seen under way
    Clock::time_point lastLook = Clock::now();
    TriggerSetUp eEnd = TriggerSetUp::NotReady;
    for (;;) {
        if (bReadersShut)
            return TriggerSetUp::Closing;
        if (!bSettingUp) {
            eEnd = eSetUpResult;
            break;
        }
        if (!thrTrigger.bRun.load()) {
            eEnd = TriggerSetUp::Stopped;
            break;
        }
        const Clock::time_point now = Clock::now();
        const unsigned int inFlight = RequestInFlight();
        if (inFlight == 0 || inFlight != request) {
            unansweredMs = 0;
        } else {
            const long long sinceMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastLook).count();
            unansweredMs += std::min(sinceMs, kLookCountsMs);
        }
        request = inFlight;
        lastLook = now;
        if (unansweredMs >= kTriggerReadyMs)
            break;
        condSetUp.wait_for(setUp, kLook);
    }
    bSetUpUnawaited = false;
    if (eEnd == TriggerSetUp::Stopped && bSetUpRestarts)
        eEnd = TriggerSetUp::RestartStopped;
    return eEnd;
}

bool CCameraBase::StartExposure()
{
    return StartCapture(true);
}

namespace {
// Counts a call under way for its scope.
class CallUnderWay {
public:
    explicit CallUnderWay(std::atomic<int>& count) : iCount(count) { ++iCount; }
    ~CallUnderWay() { --iCount; }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;

private:
    std::atomic<int>& iCount;
};
} // namespace

bool CCameraBase::StopCapture()
{
    // Counted before any lock is waited for: a pause under way ends now
    // (PauseUntilStopped), also one inside a control call that holds the
    // register lock, which the settings save below waits for.
    const CallUnderWay stopping(iStopsUnderWay);
    if (!LockCapture())
        return false;
    std::lock_guard<CSlotMutex> lock(mtxCapture, std::adopt_lock);
    // A stop ends the capture for good, also one that a control call has
    // paused for a change meanwhile: that call then finishes its change
    // without starting it again (RestartCapture), and the reads waiting
    // across the pause end now. The pause stays under way until the call
    // ends it, so that a pause nested in the change (the output width set
    // with the region) does not take a single exposure's image for one no
    // change owns. Any other stop ends the reads waiting for the capture's
    // frames at once, not once its thread has ended.
    if (bRestartDue)
        bPauseStopped = true;
    if (!EndVideoPause() && pCirBuf)
        pCirBuf->EndCapture();
    return StopThreads();
}

unsigned long long CCameraBase::PauseUntilStopped(unsigned long long us, const std::atomic<bool>* run) const
{
    constexpr unsigned long long kSliceUs = 10000; // how late a stop or a close is seen, at most
    while (us > 0 && (run == nullptr || run->load()) && iStopsUnderWay.load() == 0 && !bCallsCut && !bDeviceGone) {
        const unsigned long long slice = std::min(us, kSliceUs);
        std::this_thread::sleep_for(std::chrono::microseconds(slice));
        us -= slice;
    }
    return us;
}

bool CCameraBase::StopThreads()
{
    if (!IsCaptureRunning())
        return true;

    // The threads hear of the stop first: a trigger start waiting for its
    // set-up answers at once, and a thread between two requests sends no
    // further one, while the settings are saved (which waits for the
    // register lock a request in flight holds).
    thrCapture.RequestStop();
    thrTrigger.RequestStop();
    // The empty scope keeps the wake-up from being lost: a start waiting for
    // the set-up (AwaitTriggerSetUp) reads the run flag under mtxSetUp and
    // holds that lock until it waits, so once this scope has had the lock,
    // such a waiter has either seen the stop or is waiting, and the notify
    // below reaches it.
    {
        std::lock_guard<std::mutex> setUp(mtxSetUp);
    }
    condSetUp.notify_all();
    DbgPrint(-1, "StopThreads", "the capture threads are told to stop\n");

    // A closed device with a thread still running reports failure, but the
    // threads are stopped all the same: they cannot do anything useful.
    const bool open = bDeviceOpen;
    if (open && !bSnap)
        SaveSetting();

    DbgPrint(-1, "StopCapture", "stop capture\n");
    DbgPrint(-1, "StopCapture", ">> wait Working thread exit\n");
    thrCapture.Stop();
    thrTrigger.Stop();
    DbgPrint(-1, "StopCapture", "<< wait Working thread exit\n");
    return open;
}

bool CCameraBase::PauseCapture()
{
    if (!LockCapture())
        return false;
    std::lock_guard<CSlotMutex> lock(mtxCapture, std::adopt_lock);
    const bool running = IsCaptureRunning();
    // A single exposure whose image waits to be read counts as paused too
    // (unless a pause is under way already, which owns the restart): if the
    // change gives the frames another format, its image could not be read in
    // the new one, and it is taken again (RestartCapture).
    const bool unread = !running && !bRestartDue && bSnap && iExpStatus == EKR_EXP_SUCCESS;
    if (!running && !unread) {
        if (pCirBuf && !bCapturePaused)
            pCirBuf->EndCapture();
        return false;
    }
    bRestartDue = true;
    bPauseStopped = false;
    bRestartSnap = bSnap;
    if (!bSnap)
        bCapturePaused = true; // before the stop, which then leaves the readers waiting
    {
        std::lock_guard<CMutex> view(mtxFrameView);
        pausedFormat = streamFormat;
    }
    // A single exposure stopped for the change has ended: its reads end now.
    if (pCirBuf && !bCapturePaused)
        pCirBuf->EndCapture();
    StopThreads();
    // A single exposure whose thread had its result before the stop (the
    // image, or a failure of its own) keeps it: a failure stands, and the
    // image stays for GetImageAfterExp unless the frames' format changes.
    // Only one the stop cut short starts again in any case.
    bRestartOnNewFormat = false;
    if (bRestartSnap && iCaptureStatus != EKR_EXP_WORKING) {
        if (iCaptureStatus == EKR_EXP_SUCCESS)
            bRestartOnNewFormat = true;
        else
            bRestartDue = false;
    }
    return true;
}

bool CCameraBase::RestartCapture()
{
    if (!LockCapture())
        return false;
    std::lock_guard<CSlotMutex> lock(mtxCapture, std::adopt_lock);
    // Whether the capture is to start again: not when a stop came during the
    // change or the exposure had failed.
    const bool due = bRestartDue.exchange(false) && !bPauseStopped;
    bPauseStopped = false;
    if (bRestartOnNewFormat) {
        bRestartOnNewFormat = false;
        // The exposure's image stays for GetImageAfterExp while reads are made
        // for the format it was taken in and the ring still holds it
        // (FormatSet let frames of another format go).
        std::lock_guard<CMutex> usb(mtxUsb);
        std::lock_guard<CMutex> view(mtxFrameView);
        if (CurrentFrameFormat() == pausedFormat && streamFormat == pausedFormat)
            return true;
        if (!due) {
            // The stop cancelled the exposure that was to be taken again in
            // the new format: no image of it is to be had (one read meanwhile
            // left the state idle).
            DbgPrint(-1, "RestartCapture", "the exposure's image is of another format, and a stop came: failed\n");
            int done = EKR_EXP_SUCCESS;
            iExpStatus.compare_exchange_strong(done, EKR_EXP_FAILED);
            return true;
        }
        DbgPrint(-1, "RestartCapture", "the exposure's image is of another format: exposing again\n");
    }
    if (!due)
        return true; // capture stays stopped
    if (!StartCapture(bRestartSnap))
        return false;
    if (TriggerCapture()) {
        // The wait for this capture's set-up (AwaitTriggerSetUp) knows that a
        // stop ending it leaves the change made, as a stop before the restart.
        std::lock_guard<std::mutex> setUp(mtxSetUp);
        bSetUpRestarts = true;
    }
    return true;
}

void CCameraBase::EndCapturePause()
{
    if (!bCapturePaused && !bRestartDue)
        return; // every control call ends here: no wait for a stop under way
    if (!LockCapture())
        return; // the close ends the pause
    std::lock_guard<CSlotMutex> lock(mtxCapture, std::adopt_lock);
    DropPause();
}

bool CCameraBase::DropPause()
{
    bRestartDue = false;
    bPauseStopped = false;
    return EndVideoPause();
}

bool CCameraBase::EndVideoPause()
{
    if (!bCapturePaused.exchange(false))
        return false;
    // The end of the video that its thread left undone while it was paused.
    CaptureEnded(TriggerCapture());
    return true;
}

bool CCameraBase::TriggerCapture() const
{
    return iCamMode != EKR_CAM_MODE_FREE_RUN;
}

void CCameraBase::CaptureEnded(bool keepFrames)
{
    if (bCapturePaused || !pCirBuf)
        return;
    iDropFrames = 0;
    if (!keepFrames)
        pCirBuf->ResetCirBuff();
    pCirBuf->EndCapture();
}

unsigned int CCameraBase::VideoReadTag()
{
    std::lock_guard<CMutex> view(mtxFrameView);
    return bSnap ? 0 : uiStreamTag.load();
}

FrameFormat CCameraBase::CurrentFrameFormat() const
{
    FrameFormat f;
    f.iWidth = iWidth;
    f.iHeight = iHeight;
    f.iBin = iBin;
    f.iSoftBin = ReadoutBin();
    f.bOut16 = bOutput16Bits;
    f.eType = iImageType;
    f.bRaw = bRawOutput;
    f.iRowFromAbove = RowFromAbove();
    return f;
}

int CCameraBase::ReadoutBin() const
{
    return iBin;
}

int CCameraBase::RowFromAbove() const
{
    return -1;
}

unsigned int CCameraBase::NextStreamTag(unsigned int tag)
{
    tag++;
    return (tag == 0 || tag == CIRBUF_CURRENT_TAG) ? 1 : tag;
}

void CCameraBase::FormatSet()
{
    setFormat = CurrentFrameFormat();
    if (setFormat == streamFormat || !pCirBuf || thrCapture.IsRunning() || thrTrigger.IsRunning())
        return;
    // No frame buffered in the old format is taken any more; a paused video
    // restarted in the new format goes on with the new tag (its waiting
    // reads, which wanted the old one, have returned).
    streamFormat = setFormat;
    uiStreamTag = NextStreamTag(uiStreamTag);
    iDropFrames = 0;
    pCirBuf->ResetCirBuff(uiStreamTag);
    if (!bCapturePaused)
        pCirBuf->EndCapture();
}

bool CCameraBase::GetImageAfterExp(unsigned char* buf, int len)
{
    if (iExpStatus != EKR_EXP_SUCCESS)
        return false;
    unsigned int tag = 0;
    {
        // Only this exposure's frame.
        std::lock_guard<CMutex> view(mtxFrameView);
        if (!bSnap)
            return false;
        tag = uiStreamTag.load();
        uiReaderTag = tag;
    }
    const bool ok = GetImage(buf, len, 10000);
    {
        // The exposure read is over; one started meanwhile (a change of
        // format took it again) keeps its state.
        std::lock_guard<CMutex> view(mtxFrameView);
        int done = EKR_EXP_SUCCESS;
        if (uiStreamTag.load() == tag)
            iExpStatus.compare_exchange_strong(done, EKR_EXP_IDLE);
    }
    return ok;
}

void CCameraBase::ShutImageReaders()
{
    // Called without the slot's locks, while InitCamera may be making the
    // ring: the flag is set once the ring exists. A ring made after this
    // finds no reader (no call begins once the close has begun).
    if (bBuffersMade)
        pCirBuf->Shut();
    {
        std::lock_guard<std::mutex> setUp(mtxSetUp);
        bReadersShut = true;
    }
    condSetUp.notify_all();
}

void CCameraBase::CutCalls()
{
    bCallsCut = true;
    mtxCapture.WakeWaiters();
}

bool CCameraBase::LockCapture()
{
    if (!mtxCapture.LockUnless([this] { return CallCut(); }))
        return false;
    if (!CallCut())
        return true;
    mtxCapture.Unlock();
    return false;
}

bool CCameraBase::StartAutoControlThr()
{
    thrAutoControl.InitFuncPt(SetGainExpFunc);
    return thrAutoControl.Start(this);
}

void CCameraBase::StopAutoControlThr()
{
    thrAutoControl.Stop();
}

bool CCameraBase::StartSensorCLK()
{
    if (!SendCMD(REQ_SENSOR_CLK_START))
        return false;
    bSensorClkStopped = false;
    return true;
}

bool CCameraBase::StopSensorCLK()
{
    if (!SendCMD(REQ_SENSOR_CLK_STOP))
        return false;
    bSensorClkStopped = true;
    return true;
}

bool CCameraBase::SetTransferCount(int bytes)
{
    if (bytes < 0)
        return false;
    const unsigned int count = static_cast<unsigned int>(bytes / kXferCountUnit + (bytes % kXferCountUnit ? 1 : 0));
    return SendCMD(REQ_SET_XFER_COUNT, static_cast<unsigned short>(count >> 16),
                   static_cast<unsigned short>(count & 0xFFFF), false, nullptr, 0);
}

bool CCameraBase::SetLongExpMode(bool on, const char* pszMark)
{
    return SetLongExpMode(on, pszMark, on, false);
}

bool CCameraBase::SetLongExpMode(bool on, const char* pszMark, bool bWaitMode, bool bWaitFirstOnExit,
                                 bool bLogLastOnExit, bool bLowPower)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    if (bLongExpMode == on)
        return true;
    bool ok;
    if (on) {
        EnableFPGAWaitMode(bWaitMode);
        ok = EnableFPGATriggerMode(true);
        bLongExpMode = true;
        if (bLowPower)
            EnableLowPower(true);
        DbgPrint(-1, "SetExp", "%sEnter long exp mode\n", pszMark);
    } else {
        if (bLowPower)
            EnableLowPower(false);
        if (!bLogLastOnExit)
            DbgPrint(-1, "SetExp", "%sExit long exp mode\n", pszMark);
        // A trigger camera mode needs the FPGA's trigger mode on its own.
        const bool trigger = iCamMode != EKR_CAM_MODE_FREE_RUN;
        if (bWaitFirstOnExit) {
            EnableFPGAWaitMode(bWaitMode);
            ok = EnableFPGATriggerMode(trigger);
        } else {
            EnableFPGATriggerMode(trigger);
            ok = EnableFPGAWaitMode(bWaitMode);
        }
        bLongExpMode = false;
        if (bLogLastOnExit)
            DbgPrint(-1, "SetExp", "%sExit long exp mode\n", pszMark);
    }
    return ok;
}

// ===========================================================================
// Camera modes and trigger outputs
// ===========================================================================

void CCameraBase::CameraModeCheck()
{
    unsigned char board = 0;
    ReadFPGAREG(FPGA_REG_BOARD, &board);
    bIsTriggerCam = board >= 160;
    bTrigEdgeModes = board >= 160;
    bTrigLevelModes = board >= 192;
}

bool CCameraBase::GetCameraSupportedMode(_EKR_SUPPORTED_MODE* modes)
{
    if (!modes)
        return false;
    int n = 0;
    modes->aeModes[n++] = EKR_CAM_MODE_FREE_RUN;
    if (bIsTriggerCam) {
        if (bTrigEdgeModes) {
            modes->aeModes[n++] = EKR_CAM_MODE_SOFT_EDGE;
            modes->aeModes[n++] = EKR_CAM_MODE_EXT_RISING_EDGE;
            modes->aeModes[n++] = EKR_CAM_MODE_EXT_FALLING_EDGE;
        }
        if (bTrigLevelModes) {
            modes->aeModes[n++] = EKR_CAM_MODE_SOFT_LEVEL;
            modes->aeModes[n++] = EKR_CAM_MODE_EXT_HIGH_LEVEL;
            modes->aeModes[n++] = EKR_CAM_MODE_EXT_LOW_LEVEL;
        }
    }
    modes->aeModes[n] = EKR_CAM_MODE_LIST_END;
    return true;
}

int CCameraBase::SetCameraMode(CAM_MODE mode)
{
    DbgPrint(-1, "SetCameraMode", "set camera mode %d\n", static_cast<int>(mode));
    if (!LockCapture())
        return EKR_ERROR_NOT_OPEN;
    std::lock_guard<CSlotMutex> lock(mtxCapture, std::adopt_lock);
    if (IsCaptureRunning())
        return EKR_ERROR_CAPTURE_RUNNING;
    if (mode < EKR_CAM_MODE_FREE_RUN || mode > EKR_CAM_MODE_EXT_LOW_LEVEL)
        return EKR_ERROR_BAD_MODE;
    if (mode != EKR_CAM_MODE_FREE_RUN) {
        const bool edge = mode <= EKR_CAM_MODE_EXT_FALLING_EDGE;
        if (!bIsTriggerCam || (edge ? !bTrigEdgeModes : !bTrigLevelModes))
            return EKR_ERROR_BAD_MODE;
    }
    if (mode == iCamMode)
        return EKR_OK;
    SelectCameraMode(mode);
    iCamMode = mode;
    return EKR_OK;
}

bool CCameraBase::SelectCameraMode(CAM_MODE mode)
{
    // Bits of the trigger-input register per mode; -1: the bit is not written.
    struct ModeBits {
        int iTrigMode; // -1 in free-run mode: on exactly while the long-exposure mode is
        bool bSource;  // external input, else soft trigger
        bool bSoftMode;
        int iType;     // edge (1) or level (0)
        int iValid;    // rising edge / high level (1), falling edge / low level (0)
    };
    static const ModeBits kModes[] = {
        {-1, false, true, -1, -1}, // free run
        {1, false, false, 1, 1},   // soft trigger, edge
        {1, true, false, 1, 1},    // external, rising edge
        {1, true, false, 1, 0},    // external, falling edge
        {1, false, false, 0, 1},   // soft trigger, level
        {1, true, false, 0, 1},    // external, high level
        {1, true, false, 0, 0},    // external, low level
    };
    if (mode < EKR_CAM_MODE_FREE_RUN || mode > EKR_CAM_MODE_EXT_LOW_LEVEL)
        return false;
    const ModeBits& bits = kModes[mode];
    {
        std::lock_guard<CMutex> lock(mtxUsb);
        FPGAStop();
        EnableFPGATriggerMode(bits.iTrigMode < 0 ? bool(bLongExpMode) : true);
        SelectExtTrigSource(bits.bSource);
        SelectExtTrigSoftMode(bits.bSoftMode);
        if (bits.iType >= 0)
            SelectExtTrigType(bits.iType != 0);
        if (bits.iValid >= 0)
            SelectExtTrigValidType(bits.iValid != 0);
        iCamMode = mode;
    }
    // The model recomputes its exposure timing for the new mode.
    SetExp(lExposure, bAutoExp);
    return true;
}

namespace {

// The FPGA operations and cached settings of one trigger output.
struct TrigOutPin {
    bool (CCameraFX3::*enable)(bool);
    bool (CCameraFX3::*level)(bool);
    bool (CCameraFX3::*delay)(unsigned int);
    bool (CCameraFX3::*keep)(unsigned int);
    bool CCameraBase::*activeHigh;
    long CCameraBase::*delayValue;
    long CCameraBase::*duration;
};

const TrigOutPin kTrigOutPins[] = {
    {&CCameraFX3::EnableExtSyncA, &CCameraFX3::SelectExtSyncALevel, &CCameraFX3::SetExtSyncADelayTime,
     &CCameraFX3::SetExtSyncAKeepTime, &CCameraBase::bTrigOutAHigh, &CCameraBase::lTrigOutADelay,
     &CCameraBase::lTrigOutADuration},
    {&CCameraFX3::EnableExtSyncB, &CCameraFX3::SelectExtSyncBLevel, &CCameraFX3::SetExtSyncBDelayTime,
     &CCameraFX3::SetExtSyncBKeepTime, &CCameraBase::bTrigOutBHigh, &CCameraBase::lTrigOutBDelay,
     &CCameraBase::lTrigOutBDuration},
};

} // namespace

int CCameraBase::SetTrigOutPinConf(Trig_Output_Pin pin, bool activeHigh, long delay, long duration)
{
    if (static_cast<unsigned int>(pin) > EKR_TRIG_OUT_PIN_B)
        return EKR_ERROR_FAILED;
    const TrigOutPin& p = kTrigOutPins[pin];
    std::lock_guard<CMutex> lock(mtxUsb);
    (this->*p.enable)(duration > 0);
    (this->*p.level)(activeHigh);
    (this->*p.delay)(static_cast<unsigned int>(delay));
    (this->*p.keep)(static_cast<unsigned int>(duration));
    this->*p.activeHigh = activeHigh;
    this->*p.delayValue = delay;
    this->*p.duration = duration;
    return EKR_OK;
}

int CCameraBase::GetTrigOutPinConf(Trig_Output_Pin pin, EKR_BOOL* activeHigh, long* delay, long* duration)
{
    if (static_cast<unsigned int>(pin) > EKR_TRIG_OUT_PIN_B)
        return EKR_ERROR_FAILED;
    const TrigOutPin& p = kTrigOutPins[pin];
    std::lock_guard<CMutex> lock(mtxUsb);
    if (activeHigh)
        *activeHigh = (this->*p.activeHigh) ? EKR_TRUE : EKR_FALSE;
    if (delay)
        *delay = this->*p.delayValue;
    if (duration)
        *duration = this->*p.duration;
    return EKR_OK;
}

namespace {

// FPGA_REG_HOST_MODE bits.
constexpr unsigned char kHostModeUSB3 = 0x01;
constexpr unsigned char kHostModeSnap = 0x02;

} // namespace

bool CCameraBase::TellFpgaUsbHostType(bool usb3)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    unsigned char v = 0; // a failed read counts as both bits clear
    ReadFPGAREG(FPGA_REG_HOST_MODE, &v);
    v = usb3 ? static_cast<unsigned char>(v | kHostModeUSB3) : static_cast<unsigned char>(v & kHostModeSnap);
    return WriteFPGAREG(FPGA_REG_HOST_MODE, v);
}

bool CCameraBase::TellFpgaCaptureMode(bool snap)
{
    std::lock_guard<CMutex> lock(mtxUsb);
    unsigned char v = 0; // a failed read counts as both bits clear
    ReadFPGAREG(FPGA_REG_HOST_MODE, &v);
    v = snap ? static_cast<unsigned char>(v | kHostModeSnap) : static_cast<unsigned char>(v & kHostModeUSB3);
    return WriteFPGAREG(FPGA_REG_HOST_MODE, v);
}

// ===========================================================================
// Settings file
// ===========================================================================
//
// All cameras of one model share the key "software\<short name>" of
// "EKRconfig.xml". The values, in the order they are written (4: a 4-byte
// little-endian integer, 3: one byte; BMPPATH the path's bytes):

namespace {

enum class SettingKind {
    Int,        // 4-byte integer member
    Byte,       // one-byte member (flag or signed offset)
    Exposure,   // low 32 bits of lExposure
    Bandwidth,  // FPSPercentageUSB3 / FPSPercentageUSB2
    CoolPower,  // fCoolPowerPctg, truncated to an int
    Path        // szBMPPath without its terminating zero
};

// No control range applies to the value.
constexpr int kNoRange = -1;

struct Setting {
    const char* name;
    SettingKind kind;
    // The member of an Int or Byte setting (accessors, since the members are
    // of several types: int, bool, std::atomic<bool>, signed char).
    int (*get)(const CCameraBase&);
    void (*set)(CCameraBase&, int);
    // Loading: a value is clamped to the range of this control...
    int range;
    // ...and a flag or value is taken only when the model can honour it (null: always).
    bool (*honoured)(const CCameraBase&);
};

#define EKR_INT_SETTING_IF(name, member, range, honoured)                             \
    {                                                                                 \
        name, SettingKind::Int, [](const CCameraBase& c) { return int(c.member); },    \
            [](CCameraBase& c, int v) { c.member = v; }, range, honoured              \
    }
#define EKR_INT_SETTING(name, member, range) EKR_INT_SETTING_IF(name, member, range, nullptr)
#define EKR_BYTE_SETTING(name, member, type, honoured)                                \
    {                                                                                 \
        name, SettingKind::Byte, [](const CCameraBase& c) { return int(c.member); },   \
            [](CCameraBase& c, int v) { c.member = static_cast<type>(v); }, kNoRange, \
            honoured                                                                  \
    }
#define EKR_SPECIAL_SETTING(name, kind, range) \
    {                                          \
        name, kind, nullptr, nullptr, range, nullptr \
    }

const Setting kSettings[] = {
    EKR_SPECIAL_SETTING("Exposure", SettingKind::Exposure, EKR_EXPOSURE),
    EKR_INT_SETTING("Gain", iGain, EKR_GAIN),
    EKR_INT_SETTING("Brightness", iBrightness, EKR_OFFSET),
    EKR_INT_SETTING("Fclk", iCMOSClk, kNoRange),
    EKR_SPECIAL_SETTING("FPSPercentage", SettingKind::Bandwidth, EKR_BANDWIDTH),
    EKR_SPECIAL_SETTING("CoolPowerPctg", SettingKind::CoolPower, EKR_COOL_POWER_PERC),
    EKR_INT_SETTING("TargetTemp", iTargetTemp, EKR_TARGET_TEMP),
    // A model without the over-clock control runs at its own clock, whatever a
    // settings file says.
    EKR_INT_SETTING_IF("OverCLKPerc", iOverCLKPerc, EKR_OVERCLK, [](const CCameraBase& c) { return c.bCtrlOverCLK; }),
    EKR_INT_SETTING("Pattern", iPattern, EKR_PATTERN_ADJUST),
    EKR_BYTE_SETTING("LibusbLogLever", ucLibusbLogLevel, unsigned char, nullptr),
    EKR_BYTE_SETTING("AutoBL", bAutoBL, bool, nullptr),
    EKR_BYTE_SETTING("OO", cOO, signed char, nullptr),
    EKR_BYTE_SETTING("EE", cEE, signed char, nullptr),
    EKR_BYTE_SETTING("OE", cOE, signed char, nullptr),
    EKR_BYTE_SETTING("EO", cEO, signed char, nullptr),
    EKR_BYTE_SETTING("DebugPrint", bDebugPrint, bool, nullptr),
    EKR_INT_SETTING("AutoGainMax", iAutoGainMax, EKR_AUTO_EXP_MAX_GAIN),
    EKR_INT_SETTING("AutoExpMaxMs", iAutoExpMaxMs, EKR_AUTO_EXP_MAX_EXP_MS),
    EKR_INT_SETTING("DestBrightness", iDestBrightness, EKR_AUTO_EXP_TARGET_BRIGHTNESS),
    EKR_BYTE_SETTING("FlipRow", bFlipRow, bool, nullptr),
    EKR_BYTE_SETTING("FlipColumn", bFlipColumn, bool, nullptr),
    EKR_INT_SETTING("WB_Red", iWB_R, EKR_WB_R),
    EKR_INT_SETTING("WB_Blue", iWB_B, EKR_WB_B),
    EKR_BYTE_SETTING("AutoExp", bAutoExp, bool, [](const CCameraBase& c) { return c.bCtrlExposure; }),
    EKR_BYTE_SETTING("AutoGain", bAutoGain, bool, [](const CCameraBase& c) { return c.bCtrlGain; }),
    EKR_BYTE_SETTING("AutoFPS", bAutoFPS, bool,
                     [](const CCameraBase& c) { return c.bCtrlBandwidth && c.bCtrlBandwidthAuto; }),
    EKR_BYTE_SETTING("RawOutput", bRawOutput, bool, nullptr),
    EKR_BYTE_SETTING("HighSpeed", bHighSpeed, bool,
                     [](const CCameraBase& c) { return c.bCanHighSpeed || c.bCtrlHighSpeed || c.bHighSpeedByBoard; }),
    EKR_BYTE_SETTING("AutoWB", bAutoWB, bool,
                     [](const CCameraBase& c) { return c.bIsColor && (c.bCtrlWB_R || c.bCtrlWB_B); }),
    EKR_BYTE_SETTING("HPC", bHPC, bool, nullptr),
    EKR_BYTE_SETTING("HardwareBin", bHardwareBin, bool,
                     [](const CCameraBase& c) { return c.bCanHardwareBin || c.bCtrlHardwareBin; }),
    EKR_BYTE_SETTING("CutDark", bCutDark, bool, nullptr),
    EKR_SPECIAL_SETTING("BMPPATH", SettingKind::Path, kNoRange),
};

#undef EKR_INT_SETTING
#undef EKR_INT_SETTING_IF
#undef EKR_BYTE_SETTING
#undef EKR_SPECIAL_SETTING

const char* const kBandwidthUSB3 = "FPSPercentageUSB3";
const char* const kBandwidthUSB2 = "FPSPercentageUSB2";
// Written by earlier versions: the longest auto exposure in seconds.
const char* const kAutoExpMaxSeconds = "AutoExpMax";

void SetByte(xmlHandle h, const char* name, int v)
{
    unsigned char byte = static_cast<unsigned char>(v);
    XMLSetValueEx(h, name, nullptr, XML_TYPE_BYTES, &byte, 1);
}

// A stored byte; false (v unchanged) when missing or malformed.
bool QueryByte(xmlHandle h, const char* name, int* v)
{
    unsigned char byte = 0;
    int type = 0, length = 0;
    if (!XMLQueryValueEx(h, name, nullptr, &type, &byte, 1, &length) || length != 1)
        return false;
    *v = byte;
    return true;
}

// Clamps v to [lo, hi]; a range whose limits the model did not set (lo not
// below hi) leaves it alone.
long long ClampToRange(long long v, long lo, long hi)
{
    if (lo >= hi)
        return v;
    return std::min(std::max(v, static_cast<long long>(lo)), static_cast<long long>(hi));
}

} // namespace

void CCameraBase::InitSubKey()
{
    if (pszRegSubKey)
        return;
    pszRegSubKey.reset(new (std::nothrow) char[kSubKeyBytes]);
    if (pszRegSubKey)
        snprintf(pszRegSubKey.get(), kSubKeyBytes, "software\\%s", pszShortName ? pszShortName : "");
}

void CCameraBase::SaveSetting()
{
    InitSubKey();
    if (!pszRegSubKey)
        return;
    xmlHandle h;
    if (!XMLOpenKey(kSettingsFile, pszRegSubKey.get(), &h) && !XMLCreateKey(kSettingsFile, pszRegSubKey.get(), &h, nullptr))
        return;

    // The values as one snapshot, taken under the register lock: a video is
    // saved before its threads stop, and the capture, auto-control and cooler
    // threads change gain, exposure, white balance, bandwidth and cooler
    // power under that lock meanwhile; so do the application's calls that run
    // beside a stop (the controls, the debug log, the dark file's path).
    constexpr int kCount = sizeof kSettings / sizeof kSettings[0];
    int aiValue[kCount] = {};
    char szPath[sizeof szBMPPath];
    {
        std::lock_guard<CMutex> lock(mtxUsb);
        for (int i = 0; i < kCount; i++) {
            const Setting& s = kSettings[i];
            switch (s.kind) {
            case SettingKind::Int:
            case SettingKind::Byte:
                aiValue[i] = s.get(*this);
                break;
            case SettingKind::Exposure:
                aiValue[i] = static_cast<int>(static_cast<uint32_t>(lExposure.load() & 0xFFFFFFFFull));
                break;
            case SettingKind::Bandwidth:
                aiValue[i] = iFPSPerc;
                break;
            case SettingKind::CoolPower:
                aiValue[i] = static_cast<int>(fCoolPowerPctg);
                break;
            case SettingKind::Path:
                memcpy(szPath, szBMPPath, sizeof szPath);
                break;
            }
        }
    }

    for (int i = 0; i < kCount; i++) {
        const Setting& s = kSettings[i];
        switch (s.kind) {
        case SettingKind::Int:
        case SettingKind::Exposure:
        case SettingKind::CoolPower:
            XMLSetInt(h, s.name, aiValue[i]);
            break;
        case SettingKind::Byte:
            SetByte(h, s.name, aiValue[i]);
            break;
        case SettingKind::Bandwidth:
            XMLSetInt(h, bUSB3Host ? kBandwidthUSB3 : kBandwidthUSB2, aiValue[i]);
            break;
        case SettingKind::Path: {
            const size_t len = strnlen(szPath, sizeof szPath - 1);
            if (len > 0)
                XMLSetValueEx(h, s.name, nullptr, XML_TYPE_BYTES, reinterpret_cast<const unsigned char*>(szPath),
                              static_cast<int>(len));
            break;
        }
        }
    }
    XMLCloseKey(&h);
    DbgPrint(-1, "SaveSetting", "save REG\n");
}

long long CCameraBase::ClampToControl(int control, long long value)
{
    _EKR_CONTROL_CAPS caps;
    if (control == kNoRange || !GetCtrllCaps(static_cast<EKR_CONTROL_TYPE>(control), &caps))
        return value;
    return ClampToRange(value, caps.lMin, caps.lMax);
}

void CCameraBase::LoadSetting()
{
    InitSubKey();
    xmlHandle h;
    if (pszRegSubKey && XMLOpenKey(kSettingsFile, pszRegSubKey.get(), &h)) {
        // Each value found is clamped to its control's range (the model's limits
        // are set by now); a flag the model cannot honour keeps the model's value.
        int v = 0;
        for (const Setting& s : kSettings) {
            switch (s.kind) {
            case SettingKind::Int:
                if (XMLQueryInt(h, s.name, &v) && (!s.honoured || s.honoured(*this)))
                    s.set(*this, static_cast<int>(ClampToControl(s.range, v)));
                break;
            case SettingKind::Byte:
                if (QueryByte(h, s.name, &v) && (!s.honoured || s.honoured(*this)))
                    s.set(*this, v);
                break;
            case SettingKind::Exposure:
                if (XMLQueryInt(h, s.name, &v)) {
                    unsigned long long us = (lExposure.load() & ~0xFFFFFFFFull) | static_cast<uint32_t>(v);
                    us = std::min(us, kLoadedExposureMax);
                    lExposure = static_cast<unsigned long long>(ClampToControl(s.range, static_cast<long long>(us)));
                } else if (lExposure > kLoadedExposureMax) {
                    lExposure = kLoadedExposureMax;
                }
                break;
            case SettingKind::Bandwidth:
                if (XMLQueryInt(h, kBandwidthUSB3, &v))
                    iFPSPercUSB3Default = static_cast<int>(ClampToControl(s.range, v));
                if (XMLQueryInt(h, kBandwidthUSB2, &v))
                    iFPSPerc = static_cast<int>(ClampToControl(s.range, v));
                break;
            case SettingKind::CoolPower: {
                int power = 0; // a missing value gives 0
                XMLQueryInt(h, s.name, &power);
                fCoolPowerPctg = static_cast<float>(ClampToControl(s.range, power));
                break;
            }
            case SettingKind::Path: {
                unsigned char path[sizeof szBMPPath - 1];
                int type = 0, length = 0;
                if (XMLQueryValueEx(h, s.name, nullptr, &type, path, sizeof path, &length) && length > 0) {
                    memset(szBMPPath, 0, sizeof szBMPPath);
                    memcpy(szBMPPath, path, static_cast<size_t>(length));
                }
                break;
            }
            }
        }
        // The longest auto exposure in seconds, from files that predate AutoExpMaxMs.
        if (!XMLQueryInt(h, "AutoExpMaxMs", &v) && XMLQueryInt(h, kAutoExpMaxSeconds, &v))
            iAutoExpMaxMs = static_cast<int>(ClampToControl(EKR_AUTO_EXP_MAX_EXP_MS, static_cast<long long>(v) * 1000));
        if (ucLibusbLogLevel > kLibusbLogLevelMax)
            ucLibusbLogLevel = kLibusbLogLevelMax;
        XMLCloseKey(&h);
        DbgPrint(-1, "LoadSetting", "LoadSetting\n");
    }

    // A saved debug switch turns the process-wide one on, never off.
    if (!g_bDebugPrint && bDebugPrint)
        g_bDebugPrint = true;

    if (bCutDark) {
        iBin = 1;
        iWidth = iMaxWidth;
        iHeight = iMaxHeight;
        // A dark frame that does not load leaves dark subtraction off.
        if (LoadBMPFromFile(szBMPPath) != 1)
            bCutDark = false;
    }
}

// ===========================================================================
// Debug log switches
// ===========================================================================

void CCameraBase::DbgPrint2(const char* func, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DbgPrintV(iCameraPID, func, format, args);
    va_end(args);
}

bool CCameraBase::EnableDebugLog(EKR_BOOL on)
{
    const bool enable = (on == EKR_TRUE);
    {
        std::lock_guard<CMutex> lock(mtxUsb); // a stop saves it under this lock meanwhile
        bDebugPrint = enable;
    }
    g_bDebugPrint = enable;
    return true;
}

bool CCameraBase::GetDebugLogIsEnabled(EKR_BOOL* on)
{
    if (on)
        *on = bDebugPrint ? EKR_TRUE : EKR_FALSE;
    return true;
}

bool CCameraBase::EKRGetDebugLogPath(char* path)
{
    EKRLog& log = EKRLog::get_instance();
    if (path)
        log.getLogPath(path);
    return true;
}

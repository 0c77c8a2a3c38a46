#include "RandomRound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "ExpectedImage.h"
#include "TestUtil.h"

namespace random_calls {

namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// Hang bounds, generous (they only catch a call that does not return): the
// header's figures on an answering camera are about 1.4 s at most (a set or
// a stop in a trigger mode), reads wait their wait time, on the USB 2.0
// cameras that hold a frame for the next one's head up to about three times
// it and 0.5 s more; on a camera that has stopped answering a set during
// video took up to 35 s, a stop or a close up to 19 s. An endless read ends
// at the round's last stop or close.
constexpr auto kCallBound = 30s;
constexpr auto kSilentCallBound = 120s;
constexpr auto kAfterLastStopBound = 30s;

// What a read's buffer holds before the read: no byte of a simulated frame's
// image is this throughout.
constexpr uint8_t kUnwritten = 0xEB;

enum Thread { kMain, kCapture, kChanger, kReader, kPoller, kRacer };
const std::vector<std::string> kThreadNames = {"main", "capture", "changer", "reader", "poller", "racer"};

// How the read-out of a class makes an image of a simulated frame, where it
// is not the FPGA cameras' (marks at both ends, little-endian 16-bit
// samples): by class, or by family for every class of one.
struct ReadoutCase {
    const char* pszClassOrFamily;
    RecordFrameLayout eLayout;
    RecordSample16 eSample16;
    bool bFirstRowFromBelow;
};
const ReadoutCase kReadouts[] = {
    {"CCameraS818MM", RecordFrameLayout::Usb2Head, RecordSample16::SwappedHigh12, false},
    {"CCameraS856MM", RecordFrameLayout::Usb2Head, RecordSample16::HighFirst, false},
    {"847", RecordFrameLayout::FpgaMarks, RecordSample16::LittleEndian, true},
};

// Formats every camera refuses (EKR_ERROR_BAD_SIZE): beyond every sensor,
// and a bin none offers; and a camera mode outside 0 .. 6.
const std::vector<Format> kRefusedFormats = {{INT_MAX, INT_MAX, 1, EKR_IMG_RAW8}, {320, 240, 99, EKR_IMG_RAW8}};
constexpr int kNoMode = 7;
constexpr long kLongExposureUs = 1200000;

uint64_t SplitMix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

class Rng {
public:
    explicit Rng(uint64_t seed) : gen(SplitMix(seed)) {}
    int Below(int n) { return static_cast<int>(gen() % static_cast<uint64_t>(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    template <class T>
    const T& Pick(const std::vector<T>& v) { return v[static_cast<size_t>(Below(static_cast<int>(v.size())))]; }

private:
    std::mt19937_64 gen;
};

class Round {
public:
    Round(const CameraFacts& c, int id, sim::Camera& s, uint64_t seed, const std::string& title)
        : cam(c), iId(id), sim(s), plan(Plan::Of(seed, c)), vFormats(c.Formats()), strTitle(title),
          log(Clock::now())
    {
        facts.lExposureUs = plan.lExposureUs;
        facts.fullFrame = {cam.info.iMaxWidth, cam.info.iMaxHeight, 1, EKR_IMG_RAW8};
        for (const Format& f : vFormats)
            lBufferBytes = std::max(lBufferBytes, f.Bytes());
    }

    RoundResult Run()
    {
        SetUp();
        std::thread watchdog([this] { Watch(); });
        std::thread capture([this] { CaptureThread(); });
        std::thread changer([this] { ChangerThread(); });
        std::thread reader([this] { ReaderThread(); });
        std::thread poller([this] { PollerThread(); });
        if (plan.eSilence == Plan::Silence::None) {
            std::this_thread::sleep_until(tThreadsStart + Ms(plan.iChaosMs));
        } else {
            // The camera stops answering while the threads go on; a close
            // ends the calls under way, and the round.
            std::this_thread::sleep_until(tThreadsStart + Ms(plan.iSilentAtMs));
            FallSilent();
            std::this_thread::sleep_for(Ms(plan.iCloseAfterMs));
            Close(kMain);
        }
        bStopIssuing = true;
        capture.join();
        changer.join();
        Settle(reader, poller);
        bRoundOver = true;
        watchdog.join();

        RoundResult result;
        result.vFaults = vFaults;
        const std::vector<Fault> vRules = CheckRound(log.Entries(), facts);
        result.vFaults.insert(result.vFaults.end(), vRules.begin(), vRules.end());
        result.closes = CloseTimes(log.Entries());
        result.strLog = plan.Text() + log.Text(kThreadNames);
        result.bSilent = bSilentEver;
        return result;
    }

private:
    // ---- calls, each recorded ----

    int Call(int iThread, Op eOp, const std::function<int()>& fn, long lValue = 0, Format format = {})
    {
        const size_t at = log.Begin(iThread, eOp, lValue, format);
        const int iResult = fn();
        log.End(at, iResult);
        return iResult;
    }
    // A call that may be refused: the simulated camera tells whether it
    // stopped its stream (a refused call changes nothing).
    int CallWatchingTheStream(int iThread, Op eOp, const std::function<int()>& fn, long lValue, Format format)
    {
        const size_t at = log.Begin(iThread, eOp, lValue, format);
        const bool bStreaming = sim.StreamStarted();
        const size_t szStops = sim.Requests(sim::kReqStopStream).size();
        const int iResult = fn();
        const size_t szStopsAfter = sim.Requests(sim::kReqStopStream).size();
        log.End(at, iResult);
        log.Update(at, [&](Entry& e) {
            e.bStreaming = bStreaming;
            e.szStreamStops = szStopsAfter - szStops;
        });
        return iResult;
    }
    int SetFormat(int iThread, const Format& f)
    {
        const auto fn = [&] { return EKRSetROIFormat(iId, f.iWidth, f.iHeight, f.iBin, f.eType); };
        if (f.Valid())
            return Call(iThread, Op::SetFormat, fn, 0, f);
        return CallWatchingTheStream(iThread, Op::SetFormat, fn, 0, f); // a size every camera refuses
    }
    int SetControl(int iThread, Op eOp, EKR_CONTROL_TYPE eControl, long lValue)
    {
        const auto fn = [&] { return EKRSetControlValue(iId, eControl, lValue, EKR_FALSE); };
        if (eOp == Op::HardwareBin || eOp == Op::HighSpeed)
            return CallWatchingTheStream(iThread, eOp, fn, lValue, {}); // a switch the camera may refuse
        return Call(iThread, eOp, fn, lValue);
    }
    int SetMode(int iThread, int iMode)
    {
        return Call(iThread, Op::SetMode, [&] { return EKRSetCameraMode(iId, static_cast<CAM_MODE>(iMode)); }, iMode);
    }
    int StartVideo(int t) { return Call(t, Op::StartVideo, [&] { return EKRStartVideoCapture(iId); }); }
    int StopVideo(int t) { return Call(t, Op::StopVideo, [&] { return EKRStopVideoCapture(iId); }); }
    int StartExposure(int t) { return Call(t, Op::StartExposure, [&] { return EKRStartExposure(iId, EKR_FALSE); }); }
    int StopExposure(int t) { return Call(t, Op::StopExposure, [&] { return EKRStopExposure(iId); }); }
    // A soft trigger: the signal raised and lowered (the frame follows the fall).
    int SoftTrigger(int t)
    {
        return Call(t, Op::SoftTrigger, [&] {
            const int iUp = EKRSendSoftTrigger(iId, EKR_TRUE);
            const int iDown = EKRSendSoftTrigger(iId, EKR_FALSE);
            return iUp != EKR_OK ? iUp : iDown;
        });
    }
    int Close(int t)
    {
        const int iResult = Call(t, Op::Close, [&] { return EKRCloseCamera(iId); });
        bOpen = false;
        return iResult;
    }
    // Opens and initialises the camera again, with the round's exposure and
    // one of its formats (initialising sets the full frame).
    void Reopen(int t, Rng& rng)
    {
        if (Call(t, Op::Open, [&] { return EKROpenCamera(iId); }) != EKR_OK)
            return;
        bOpen = true;
        Call(t, Op::Init, [&] { return EKRInitCamera(iId); }, 0, facts.fullFrame);
        SetControl(t, Op::SetExposure, EKR_EXPOSURE, plan.lExposureUs);
        SetFormat(t, rng.Pick(vFormats));
    }
    // A read into a buffer that holds an image of every format of the
    // round; an image is then looked for among the simulated camera's frames.
    int Read(int iThread, Op eOp, int iWaitMs, std::vector<uint8_t>& buf)
    {
        std::fill(buf.begin(), buf.end(), kUnwritten); // so that a read that wrote nothing gets no frame
        const size_t at = log.Begin(iThread, eOp, iWaitMs);
        log.Update(at, [&](Entry& e) { e.lBufferBytes = static_cast<long>(buf.size()); });
        const int iResult = eOp == Op::ReadVideo
                                ? EKRGetVideoData(iId, buf.data(), static_cast<long>(buf.size()), iWaitMs)
                                : EKRGetDataAfterExp(iId, buf.data(), static_cast<long>(buf.size()));
        log.End(at, iResult);
        if (iResult == EKR_OK && !Identify(buf, log.FormatsOfRead(at), log.At(at).tEnd, at, true))
            Identify(buf, vFormats, log.At(at).tEnd, at, false); // for the report: what the image is
        const Entry e = log.At(at);
        if (e.bFrame || e.bOtherFormat) {
            const bool bPast = std::any_of(buf.begin() + e.frameFormat.Bytes(), buf.end(),
                                           [](uint8_t b) { return b != kUnwritten; });
            log.Update(at, [&](Entry& x) { x.bWrotePast = bPast; });
        }
        return iResult;
    }
    EKR_EXPOSURE_STATE Status(int iThread)
    {
        EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
        const size_t at = log.Begin(iThread, Op::ExpStatus);
        const int iResult = EKRGetExpStatus(iId, &eState);
        log.End(at, iResult);
        log.Update(at, [&](Entry& e) { e.eState = eState; });
        return iResult == EKR_OK ? eState : EKR_EXP_IDLE;
    }
    // The state, and on EKR_EXP_SUCCESS the image, at once or a little
    // later: the state polled on meanwhile, the image read after the last
    // poll that still answers EKR_EXP_SUCCESS (the image stays to be read
    // meanwhile, whatever leaves it).
    EKR_EXPOSURE_STATE Poll(int iThread, std::vector<uint8_t>& buf, Rng& rng)
    {
        EKR_EXPOSURE_STATE eState = Status(iThread);
        if (eState == EKR_EXP_SUCCESS && rng.Below(4)) {
            const TimePoint tRead = Clock::now() + Ms(rng.Between(1, 500));
            while (eState == EKR_EXP_SUCCESS && Clock::now() < tRead) {
                std::this_thread::sleep_for(Ms(rng.Between(3, 20)));
                eState = Status(iThread);
            }
        }
        if (eState == EKR_EXP_SUCCESS)
            Read(iThread, Op::ReadExposure, 0, buf);
        return eState;
    }

    // Finds the simulated frame an image is: in one of the formats, the
    // newest frame sent before the read returned whose image it is; records
    // it as the read's frame (bFrame) or, when the read could not be in
    // that format, as what its image was instead.
    bool Identify(const std::vector<uint8_t>& image, const std::vector<Format>& formats, TimePoint tEnd, size_t at,
                  bool bFormatOfRead)
    {
        const std::vector<sim::FrameStart> starts = sim.FrameStarts();
        for (const Format& f : formats) {
            if (f.Bytes() > static_cast<long>(image.size()))
                continue;
            // At bin 2 the sensor may bin, or the read-out does.
            for (int iSoftBin : f.iBin == 1 ? std::vector<int>{1} : std::vector<int>{f.iBin, 1}) {
                const ImageRecipe recipe = RecipeOf(f, iSoftBin);
                ImageRecipe top = recipe;
                top.iHeight = std::min(f.iHeight, 8);
                const size_t szTop = static_cast<size_t>(f.Bytes() / f.iHeight) * std::min(f.iHeight, 4);
                for (auto s = starts.rbegin(); s != starts.rend(); ++s) {
                    if (s->tStarted > tEnd)
                        continue;
                    const std::vector<uint8_t> vTop = ExpectedReadout(s->usCounter, top);
                    if (!std::equal(vTop.begin(), vTop.begin() + static_cast<long>(szTop), image.begin()))
                        continue;
                    const std::vector<uint8_t> vAll = ExpectedReadout(s->usCounter, recipe);
                    if (!std::equal(vAll.begin(), vAll.end(), image.begin()))
                        continue;
                    log.Update(at, [&](Entry& e) {
                        e.bFrame = bFormatOfRead;
                        e.bOtherFormat = !bFormatOfRead;
                        e.frameFormat = f;
                        e.usCounter = s->usCounter;
                        e.tFrameStarted = s->tStarted;
                    });
                    return true;
                }
            }
        }
        return false;
    }
    ImageRecipe RecipeOf(const Format& f, int iSoftBin) const
    {
        ImageRecipe r;
        r.iWidth = f.iWidth;
        r.iHeight = f.iHeight;
        r.iSoftBin = iSoftBin;
        r.eType = f.eType;
        r.bColor = cam.info.bColor == EKR_TRUE;
        r.iBayerPattern = cam.info.iBayerPattern;
        r.eFrameFormat = cam.eFrameFormat;
        r.eLayout = cam.eLayout;
        r.eSample16 = cam.eSample16;
        r.bFirstRowFromBelow = cam.bFirstRowFromBelow;
        return r;
    }

    // ---- the round's parts ----

    // The round's exposure, the restarting controls off, its camera mode and
    // first format, on the main thread before the others start.
    void SetUp()
    {
        SetControl(kMain, Op::SetExposure, EKR_EXPOSURE, plan.lExposureUs);
        if (cam.bHardwareBin)
            SetControl(kMain, Op::HardwareBin, EKR_HARDWARE_BIN, 0);
        if (cam.bHighSpeed)
            SetControl(kMain, Op::HighSpeed, EKR_HIGH_SPEED_MODE, 0);
        SetMode(kMain, plan.iMode);
        SetFormat(kMain, vFormats[0]);
        tThreadsStart = Clock::now();
    }

    // Pauses, mostly short, now and then long enough for an exposure to end;
    // over when the threads are to stop.
    void Pause(Rng& rng, int iShortMs, int iLongMs)
    {
        const TimePoint tEnd =
            Clock::now() + Ms(rng.Below(4) ? rng.Between(0, iShortMs) : rng.Between(iShortMs, iLongMs));
        while (!bStopIssuing && Clock::now() < tEnd)
            std::this_thread::sleep_for(2ms);
    }

    void CaptureThread()
    {
        Rng rng(plan.ullSeed * 8 + kCapture);
        while (!bStopIssuing) {
            const int r = rng.Below(100);
            if (r < 22)
                StartVideo(kCapture);
            else if (r < 44)
                StartExposure(kCapture);
            else if (r < 56)
                StopVideo(kCapture);
            else if (r < 68)
                StopExposure(kCapture);
            else if (r < 78)
                SetMode(kCapture, cam.bSoftTrigger && rng.Below(2) ? EKR_CAM_MODE_SOFT_EDGE : EKR_CAM_MODE_FREE_RUN);
            else if (r < 80)
                SetMode(kCapture, kNoMode); // refused: changes nothing
            else if (cam.bSoftTrigger)
                SoftTrigger(kCapture);
            Pause(rng, 60, 500);
        }
    }

    void ChangerThread()
    {
        Rng rng(plan.ullSeed * 8 + kChanger);
        while (!bStopIssuing) {
            const int r = rng.Below(100);
            if (r < 32)
                SetFormat(kChanger, rng.Pick(vFormats));
            else if (r < 40)
                SetFormat(kChanger, rng.Pick(kRefusedFormats)); // refused: changes nothing
            else if (r < 52 && cam.bHardwareBin)
                SetControl(kChanger, Op::HardwareBin, EKR_HARDWARE_BIN, rng.Below(2));
            else if (r < 64 && cam.bHighSpeed)
                SetControl(kChanger, Op::HighSpeed, EKR_HIGH_SPEED_MODE, rng.Below(2));
            else if (r < 68)
                StopVideo(kChanger);
            else if (r < 72)
                StopExposure(kChanger);
            else if (r < 80 && cam.bSoftTrigger)
                SoftTrigger(kChanger);
            else if (r < 86 && plan.bChaosCloses && !bSilentEver) {
                Close(kChanger);
                Pause(rng, 50, 300);
                Reopen(kChanger, rng);
            } else if (r < 94) {
                // A stop from a thread of its own 0 to 40 ms into a format
                // set: it lands inside the change (the pause, the region's
                // writes, the restart) as often as not.
                const Format f = rng.Pick(vFormats);
                const int iDelayMs = rng.Between(0, 40);
                const bool bVideoStop = rng.Below(2) == 0;
                std::thread racer([this, iDelayMs, bVideoStop] {
                    std::this_thread::sleep_for(Ms(iDelayMs));
                    if (bVideoStop)
                        StopVideo(kRacer);
                    else
                        StopExposure(kRacer);
                });
                SetFormat(kChanger, f);
                racer.join();
            }
            Pause(rng, 150, 600);
        }
    }

    void FallSilent()
    {
        const bool bAtReset = plan.eSilence == Plan::Silence::AtReset;
        log.Begin(kMain, Op::Silent, bAtReset ? 1 : 0);
        bSilentEver = true;
        if (bAtReset)
            sim.StopAnsweringAtReset();
        else
            sim.StopAnswering();
    }

    void ReaderThread()
    {
        Rng rng(plan.ullSeed * 8 + kReader);
        std::vector<uint8_t> buf(static_cast<size_t>(lBufferBytes));
        static const std::vector<int> kWaits = {0, 20, 100, 500, -1, -1};
        while (!bStopIssuing) {
            const TimePoint tBegan = Clock::now();
            if (Read(kReader, Op::ReadVideo, rng.Pick(kWaits), buf) != EKR_OK && Clock::now() - tBegan < 2ms)
                std::this_thread::sleep_for(Ms(rng.Between(1, 20))); // answered at once: no video to wait for
            else if (rng.Below(4) == 0)
                Pause(rng, 50, 400); // frames pile up meanwhile, for whatever comes next
        }
    }

    void PollerThread()
    {
        Rng rng(plan.ullSeed * 8 + kPoller);
        std::vector<uint8_t> buf(static_cast<size_t>(lBufferBytes));
        while (!bStopIssuing) {
            Poll(kPoller, buf, rng);
            std::this_thread::sleep_for(Ms(rng.Between(3, 30)));
        }
    }

    // After the threads (but the reader, which may wait without limit, and
    // the poller, whose read may wait for the image lock behind the
    // reader's): the exposure left running ends by its time; the round's
    // last stop or close ends the reader's wait; the camera answers again and
    // is open; then, after a stop, a single exposure and a video in the
    // current mode work.
    void Settle(std::thread& reader, std::thread& poller)
    {
        Rng rng(plan.ullSeed * 8 + kMain);
        std::vector<uint8_t> buf(static_cast<size_t>(lBufferBytes));
        if (!bSilentEver && bOpen && WaitExposureEnd(TriggerMode()) == EKR_EXP_SUCCESS)
            Read(kMain, Op::ReadExposure, 0, buf);

        if (!bSilentEver) {
            switch (plan.eFinal) {
            case Plan::Final::Close:
                Close(kMain);
                break;
            case Plan::Final::StopVideo:
                StopVideo(kMain);
                break;
            case Plan::Final::StopExposure:
                StopExposure(kMain);
                break;
            }
        }
        tLastStop = Clock::now();
        bLastStopDone = true;
        reader.join();
        poller.join();

        if (bSilentEver) {
            sim.ClearRequestFaults();
            sim.SetSilent(false);
            log.Begin(kMain, Op::Answering);
        }
        if (!bOpen)
            Reopen(kMain, rng);
        if (!bOpen) {
            AddFault("[reopen]", "the camera does not open again");
            return;
        }
        // After a stop, the next exposure ends with its image, and the next
        // video brings frames.
        const bool bTrigger = TriggerMode();
        StopVideo(kMain);
        const int iStart = StartExposure(kMain);
        if (iStart != EKR_OK) {
            AddFault("[after stop]", "EKRStartExposure after the stop answered " + ResultName(iStart));
        } else {
            const EKR_EXPOSURE_STATE eState = WaitExposureEnd(bTrigger, true);
            if (eState == EKR_EXP_SUCCESS)
                Read(kMain, Op::ReadExposure, 0, buf);
            else if (eState == EKR_EXP_IDLE)
                AddFault("[after stop]", "the exposure after the stop ended EKR_EXP_IDLE");
        }
        const int iVideo = StartVideo(kMain);
        if (iVideo != EKR_OK)
            AddFault("[after stop]", "EKRStartVideoCapture after the stop answered " + ResultName(iVideo));
        for (int k = 0; k < 2 && iVideo == EKR_OK; k++) {
            if (bTrigger)
                SoftTrigger(kMain);
            const int iWait = static_cast<int>(2 * plan.lExposureUs / 1000) + 5000;
            const int iRead = Read(kMain, Op::ReadVideo, iWait, buf);
            if (iRead != EKR_OK)
                AddFault("[after stop]", "a read of the video after the stop answered " + ResultName(iRead));
        }
        StopVideo(kMain);
    }

    bool TriggerMode() const
    {
        CAM_MODE eMode = EKR_CAM_MODE_FREE_RUN;
        return EKRGetCameraMode(iId, &eMode) == EKR_OK && eMode != EKR_CAM_MODE_FREE_RUN;
    }

    // Polls until the exposure that the log says runs has ended, at most a
    // little past the time by which it must have (in a trigger mode after a
    // soft trigger); with bStarted an exposure this thread has just started.
    EKR_EXPOSURE_STATE WaitExposureEnd(bool bTrigger, bool bStarted = false)
    {
        if (bTrigger && (bStarted || ExposureDeadline(log.Entries(), facts, Clock::now()) == TimePoint::max()))
            SoftTrigger(kMain);
        TimePoint tDeadline = ExposureDeadline(log.Entries(), facts, Clock::now());
        if (tDeadline == TimePoint::max()) {
            if (!bStarted)
                return Status(kMain);
            tDeadline = Clock::now() + Ms(2 * plan.lExposureUs / 1000 + 5000);
        }
        EKR_EXPOSURE_STATE eState = Status(kMain);
        while (eState == EKR_EXP_WORKING && Clock::now() < tDeadline + 500ms) {
            std::this_thread::sleep_for(5ms);
            eState = Status(kMain);
        }
        return eState;
    }

    // Ends the program, with the round's log, when a call has not returned
    // within its bound: a hang ends no round.
    void Watch()
    {
        while (!bRoundOver) {
            std::this_thread::sleep_for(100ms);
            const TimePoint tNow = Clock::now();
            for (const Entry& e : log.Entries()) {
                if (e.Returned())
                    continue;
                TimePoint tLimit = e.tBegin + (bSilentEver ? kSilentCallBound : kCallBound);
                if (e.eOp == Op::ReadVideo && e.lValue < 0)
                    tLimit = bLastStopDone ? tLastStop.load() + kAfterLastStopBound : TimePoint::max();
                else if (e.eOp == Op::ReadVideo)
                    tLimit += Ms(3 * e.lValue + 500);
                if (tNow > tLimit) {
                    std::fprintf(stderr, "%s: %s did not return within its bound: a hang\n%s%s", strTitle.c_str(),
                                 OpName(e.eOp).c_str(), plan.Text().c_str(), log.Text(kThreadNames).c_str());
                    std::fflush(stderr);
                    std::_Exit(1);
                }
            }
        }
    }

    void AddFault(const char* pszKind, const std::string& strText)
    {
        std::lock_guard<std::mutex> lock(mtxFaults);
        vFaults.push_back({pszKind, strText});
    }

    const CameraFacts& cam;
    const int iId;
    sim::Camera& sim;
    const Plan plan;
    const std::vector<Format> vFormats;
    const std::string strTitle;
    RoundFacts facts;
    long lBufferBytes = 0;
    CallLog log;
    TimePoint tThreadsStart;
    std::atomic<bool> bStopIssuing{false}, bRoundOver{false}, bOpen{true};
    std::atomic<bool> bSilentEver{false}, bLastStopDone{false};
    std::atomic<TimePoint> tLastStop{TimePoint()};
    std::mutex mtxFaults;
    std::vector<Fault> vFaults;
};

} // namespace

bool CameraFacts::Read(const std::string& strCls, int iId, const sim::Camera& sim)
{
    strClass = strCls;
    if (EKRGetCameraPropertyByID(iId, &info) != EKR_OK) {
        ADD_FAILURE() << strClass << ": no properties";
        return false;
    }
    for (int k = 0; k < 8 && info.aiImageTypes[k] != EKR_IMG_LIST_END; k++)
        bRaw16 = bRaw16 || info.aiImageTypes[k] == EKR_IMG_RAW16;
    for (int k = 0; k < 16 && info.aiBins[k] != 0; k++)
        bBin2 = bBin2 || info.aiBins[k] == 2;
    int iControls = 0;
    EXPECT_EQ(EKRGetNumOfControls(iId, &iControls), EKR_OK);
    for (int k = 0; k < iControls; k++) {
        _EKR_CONTROL_CAPS caps{};
        if (EKRGetControlCaps(iId, k, &caps) != EKR_OK || !caps.bSettable)
            continue;
        bHardwareBin = bHardwareBin || caps.eControl == EKR_HARDWARE_BIN;
        bHighSpeed = bHighSpeed || caps.eControl == EKR_HIGH_SPEED_MODE;
    }
    _EKR_SUPPORTED_MODE modes{};
    EXPECT_EQ(EKRGetCameraSupportMode(iId, &modes), EKR_OK);
    for (int k = 0; k < 16 && modes.aeModes[k] != EKR_CAM_MODE_LIST_END; k++)
        bSoftTrigger = bSoftTrigger || modes.aeModes[k] == EKR_CAM_MODE_SOFT_EDGE;
    for (const ReadoutCase& c : kReadouts) {
        if (strClass == c.pszClassOrFamily || FamilyOfClass(strClass) == c.pszClassOrFamily) {
            eLayout = c.eLayout;
            eSample16 = c.eSample16;
            bFirstRowFromBelow = c.bFirstRowFromBelow;
        }
    }
    eFrameFormat = sim.Profile().eFrameFormat;
    return true;
}

std::vector<Format> CameraFacts::Formats() const
{
    std::vector<Format> v = {{320, 240, 1, EKR_IMG_RAW8}, {256, 192, 1, EKR_IMG_RAW8}};
    if (bRaw16)
        v.push_back({320, 240, 1, EKR_IMG_RAW16});
    if (bBin2)
        v.push_back({320, 240, 2, EKR_IMG_RAW8});
    return v;
}

Plan Plan::Of(uint64_t ullSeed, const CameraFacts& cam)
{
    Rng rng(ullSeed);
    Plan p;
    p.ullSeed = ullSeed;
    static const std::vector<long> kExposures = {1000, 10000, 50000, 200000};
    p.lExposureUs = rng.Pick(kExposures);
    p.iMode = cam.bSoftTrigger && rng.Below(2) ? EKR_CAM_MODE_SOFT_EDGE : EKR_CAM_MODE_FREE_RUN;
    p.iChaosMs = rng.Between(800, 2500);
    if (rng.Below(5) == 0) {
        p.eSilence = cam.bSoftTrigger && rng.Below(2) ? Silence::AtReset : Silence::Now;
        p.iSilentAtMs = rng.Between(100, p.iChaosMs);
        p.iCloseAfterMs = rng.Between(0, 800);
    }
    p.bChaosCloses = rng.Below(3) == 0;
    p.eFinal = static_cast<Final>(rng.Below(3));
    // Now and then an exposure the cameras time frame by frame (from 1 s on;
    // the 819 cameras from 0.4 s, EKR856MM at these regions from about
    // 0.3 s), for the changes and stops to cut short. Drawn last, so that a
    // seed keeps the rest of its plan.
    if (rng.Below(8) == 0)
        p.lExposureUs = kLongExposureUs;
    return p;
}

std::string Plan::Text() const
{
    static const char* const kSilence[] = {"answers throughout", "stops answering", "stops answering at its next USB reset"};
    static const char* const kFinal[] = {"a close", "EKRStopVideoCapture", "EKRStopExposure"};
    char sz[512];
    std::snprintf(sz, sizeof sz,
                  "  plan: exposure %ld us, mode %d, threads for %d ms; the camera %s%s; %s; the round ends with %s\n",
                  lExposureUs, iMode, iChaosMs, kSilence[static_cast<int>(eSilence)],
                  eSilence == Silence::None
                      ? ""
                      : (" at " + std::to_string(iSilentAtMs) + " ms, closed " + std::to_string(iCloseAfterMs) +
                         " ms later")
                            .c_str(),
                  bChaosCloses ? "closes and reopens between" : "no closes between", kFinal[static_cast<int>(eFinal)]);
    return sz;
}

RoundResult RunRound(const CameraFacts& cam, int iId, sim::Camera& sim, uint64_t ullSeed, const std::string& strTitle)
{
    return Round(cam, iId, sim, ullSeed, strTitle).Run();
}

} // namespace random_calls

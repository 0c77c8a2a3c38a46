// Who ends a capture, and when: a stop that lands while a control call has
// paused the video for a change, a close while a control call waits on a
// camera that stopped answering, a single exposure and a stop in a trigger
// mode, and a stop inside an exposure the host times in one pause.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ModelFixture.h"
#include "TestUtil.h"

namespace capture_end {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 320, kHeight = 240;

// Runs its function when it goes out of scope.
class OnExit {
public:
    explicit OnExit(std::function<void()> fn) : fnAtExit(std::move(fn)) {}
    ~OnExit() { fnAtExit(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    std::function<void()> fnAtExit;
};

// One call on another thread: when it began and returned, and its code.
struct Call {
    Clock::time_point tBegan, tEnded;
    int iCode = 0;
};

class CaptureEndTest : public ModelTest {
protected:
    // Stops the video while the camera holds a USB reset of the capture
    // thread, lets the reset go once the library has told the thread, and
    // returns the requests that reached the camera from then on.
    std::vector<uint8_t> StopWhileTheResetIsHeld(int id)
    {
        std::vector<uint8_t> after;
        LiveLog log(true);
        auto stopping = RunWithin(0ms, "EKRStopVideoCapture", [&] { return EKRStopVideoCapture(id); });
        const OnExit letGo([&] { pSim->LetHeldGo(); });
        [&] { ASSERT_TRUE(log.WaitFor("the capture threads are told to stop")) << "the stop begins"; }();
        const size_t before = pSim->Requests().size();
        pSim->LetHeldGo();
        AwaitWithin(stopping, 60s, "EKRStopVideoCapture");
        EXPECT_EQ(stopping.get(), EKR_OK);
        const std::vector<sim::RequestRecord> requests = pSim->Requests();
        for (size_t k = before; k < requests.size(); k++)
            after.push_back(requests[k].bRequest);
        return after;
    }
    static std::string RequestsText(const std::vector<uint8_t>& requests)
    {
        std::string s;
        for (uint8_t r : requests)
            s += " " + std::to_string(r);
        return s;
    }
    // The class's camera open on a fresh bus at 320 x 240 RAW8 and this
    // exposure; the camera ID.
    int OpenAt(const char* pszClass, long lExposureUs)
    {
        FreshBus();
        const int id = OpenClass(pszClass);
        if (id >= 0) {
            SetFormat(kWidth, kHeight, 1, EKR_IMG_RAW8);
            SetControl(EKR_EXPOSURE, lExposureUs);
        }
        return id;
    }
    // The same with video of 10 ms running and one frame read.
    int StartVideo(const char* pszClass)
    {
        const int id = OpenAt(pszClass, 10000);
        if (id >= 0) {
            EXPECT_EQ(EKRStartVideoCapture(id), EKR_OK);
            EXPECT_FALSE(ReadVideo().empty());
        }
        return id;
    }

    // Reads video without limit, one call after the other, until stopReads is
    // set (or, with untilFailure, up to the first call without a frame);
    // every call is recorded (a call without a frame pauses a little before
    // the next, as a program would).
    static std::future<std::vector<Call>> Reader(int id, std::atomic<bool>& stopReads, bool untilFailure = false)
    {
        return RunWithin(0ms, "the video reads", [id, &stopReads, untilFailure] {
            std::vector<uint8_t> buf(static_cast<size_t>(kWidth) * kHeight);
            std::vector<Call> calls;
            while (!stopReads) {
                Call c;
                c.tBegan = Clock::now();
                c.iCode = EKRGetVideoData(id, buf.data(), static_cast<long>(buf.size()), -1);
                c.tEnded = Clock::now();
                calls.push_back(c);
                if (c.iCode != EKR_OK && untilFailure)
                    break;
                if (c.iCode != EKR_OK)
                    std::this_thread::sleep_for(2ms);
            }
            return calls;
        });
    }

    // From now on the simulated camera holds every request of these codes
    // (until the test lets them go) in place of the time-outs they had.
    void HoldRequestsOf(const std::vector<uint8_t>& codes)
    {
        for (uint8_t code : codes)
            pSim->HoldRequests(code);
        for (uint8_t code : codes)
            pSim->FailRequest(code, sim::RequestFault::Timeout, 0);
    }

    // Waits until the simulated camera has logged a request of one of these
    // codes since the log was cleared; false when none came (a hang catch).
    bool AwaitRequest(const std::vector<uint8_t>& codes)
    {
        const auto end = Clock::now() + 20s;
        while (Clock::now() < end) {
            for (uint8_t code : codes)
                if (!pSim->Requests(code).empty())
                    return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

// ---------------------------------------------------------------------------
// A stop during a change that paused the video
// ---------------------------------------------------------------------------

// A change that stops the video and starts it again around it: the region
// set again with its own values, set to another size, the high-speed mode
// (which restarts the 807's video), RAW16 (on the 856, whose settings do not
// restart its video).
enum class Change { SameRegion, OtherSize, HighSpeedMode, Raw16 };

struct PauseCase {
    const char* pszClass;
    Change eChange;
    // The register writes the change makes, slowed so that the pause lasts.
    std::vector<uint8_t> vWrites;
};

int MakeChange(int id, Change eChange)
{
    switch (eChange) {
    case Change::SameRegion:
        return EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8);
    case Change::OtherSize:
        return EKRSetROIFormat(id, 256, 192, 1, EKR_IMG_RAW8);
    case Change::HighSpeedMode:
        return EKRSetControlValue(id, EKR_HIGH_SPEED_MODE, 1, EKR_FALSE);
    case Change::Raw16:
        break;
    }
    return EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW16);
}

// A stop that lands while a change has paused the video (the change's
// register writes are slow, and the stop comes once the video's stream has
// stopped for it) returns EKR_OK and holds: the change goes on to its end
// without starting the video again, the read waiting across the pause
// returns at most the frame it held (a head-word camera's read, which holds
// the last frame for the next one's head), no later read gets one, the
// camera starts no frame, and the exposure state is no longer "working". An
// FPGA camera and a head-word USB 2.0 camera, each with a change of region
// that keeps the format, one that changes the size, and one more that
// restarts the video (a setting, or RAW16).
TEST_F(CaptureEndTest, AStopDuringAChangeThatPausedTheVideoHolds)
{
    const std::vector<uint8_t> kFpgaWrites = {sim::kReqWriteFpga, sim::kReqWriteReg8};
    const std::vector<uint8_t> kUsb2Writes = {sim::kReqWriteReg16};
    const PauseCase cases[] = {
        {"CCameraS807MC_Pro", Change::SameRegion, kFpgaWrites},
        {"CCameraS807MC_Pro", Change::OtherSize, kFpgaWrites},
        {"CCameraS807MC_Pro", Change::HighSpeedMode, kFpgaWrites},
        {"CCameraS856MM", Change::SameRegion, kUsb2Writes},
        {"CCameraS856MM", Change::OtherSize, kUsb2Writes},
        {"CCameraS856MM", Change::Raw16, kUsb2Writes},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " change " + std::to_string(static_cast<int>(c.eChange)));
        const int id = StartVideo(c.pszClass);
        ASSERT_GE(id, 0);
        std::atomic<bool> stopReads{false};
        auto reader = Reader(id, stopReads);
        std::this_thread::sleep_for(50ms);

        for (uint8_t code : c.vWrites)
            pSim->SlowRequest(code, 40ms);
        auto change = RunWithin(0ms, "the change", [&] { return MakeChange(id, c.eChange); });
        // The video's stream stops for the change: the pause has begun.
        const auto limit = Clock::now() + 20s;
        while (pSim->StreamStarted() && Clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        ASSERT_FALSE(pSim->StreamStarted()) << "the change stops the video";
        const Clock::time_point stopBegan = Clock::now();
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
        const Clock::time_point stopped = Clock::now();
        EXPECT_EQ(change.wait_for(0ms), std::future_status::timeout) << "the stop came during the change";

        AwaitWithin(change, 60s, "the change");
        EXPECT_EQ(change.get(), EKR_OK) << "the change is done";
        pSim->ClearRequestFaults();
        // Frames of a video running again would reach the reader by now.
        std::this_thread::sleep_for(300ms);
        stopReads = true;
        // The read waiting across the pause has returned (a read that
        // still waited would hang here).
        AwaitWithin(reader, 20s, "the video reads");
        const std::vector<Call> calls = reader.get();

        // The stop call waits for the stop lock while the change pauses the
        // video, so a read may begin after the call and still take a frame
        // that arrived before the stop took effect; it returns that frame
        // (the one it holds for the next frame's head on the 856) once the
        // stop has ended the video, at most one such frame in all.
        // A read begun once the stop had returned gets none.
        int framesAfter = 0, framesBegunAfter = 0, emptyAfter = 0;
        for (const Call& call : calls) {
            if (call.iCode == EKR_OK && call.tEnded > stopped)
                framesAfter++;
            if (call.iCode == EKR_OK && call.tBegan >= stopped)
                framesBegunAfter++;
            if (call.iCode == EKR_ERROR_NO_IMAGE && call.tEnded >= stopBegan)
                emptyAfter++;
        }
        EXPECT_LE(framesAfter, 1) << "frames read after the stop returned: at most the one a read held";
        EXPECT_EQ(framesBegunAfter, 0) << "frames read by reads begun once the stop had returned";
        EXPECT_GT(emptyAfter, 0) << "the reads end without a frame once the stop has come";
        const std::vector<sim::FrameStart> starts = pSim->FrameStarts();
        EXPECT_TRUE(starts.empty() || starts.back().tDue < stopBegan) << "a frame started once the stop had come";
        EXPECT_FALSE(pSim->StreamStarted()) << "the video stays stopped";
        EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
        ASSERT_EQ(EKRGetExpStatus(id, &eState), EKR_OK);
        EXPECT_NE(eState, EKR_EXP_WORKING);
        if (c.eChange == Change::OtherSize) {
            int w = 0, h = 0, bin = 0;
            EKR_IMG_TYPE eType = EKR_IMG_LIST_END;
            ASSERT_EQ(EKRGetROIFormat(id, &w, &h, &bin, &eType), EKR_OK);
            EXPECT_EQ(w, 256);
            EXPECT_EQ(h, 192);
        }
        // Nothing keeps the camera from a new start afterwards.
        EXPECT_EQ(EKRStartVideoCapture(id), EKR_OK);
        EXPECT_FALSE(ReadVideo().empty());
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
    }
}

// ---------------------------------------------------------------------------
// A close while a control call waits on a camera that stopped answering
// ---------------------------------------------------------------------------

struct CloseCase {
    const char* pszClass;
    bool bSetterLoop; // a gain setter called again and again; else one region set
    std::vector<uint8_t> vWrites; // the register writes that time out
};

// The camera falls silent and its register writes time out; a read waits
// for a frame without limit while a control call is under way: one region
// set in the same format, or a thread setting the gain again and again. A
// close from a third thread ends the read before the control call under way
// returns (the camera holds a write of the call until the read has ended,
// so that the call cannot return before), every call that begins once the
// read has ended answers EKR_ERROR_NOT_OPEN, the region set (which stopped
// the video for its change) does not start the video again, and the close
// returns.
TEST_F(CaptureEndTest, ACloseEndsTheReadsBeforeTheControlCallUnderWayReturns)
{
    const CloseCase cases[] = {
        {"CCameraS856MM", false, {sim::kReqWriteReg16}},
        {"CCameraS856MM", true, {sim::kReqWriteReg16}},
        {"CCameraS807MC_Pro", false, {sim::kReqWriteFpga, sim::kReqWriteReg8}},
        {"CCameraS807MC_Pro", true, {sim::kReqWriteFpga, sim::kReqWriteReg8}},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + (c.bSetterLoop ? " gain setter loop" : " region set"));
        const int id = StartVideo(c.pszClass);
        ASSERT_GE(id, 0);
        std::atomic<bool> stopReads{false};
        auto reader = Reader(id, stopReads, true);
        pSim->SetSilent(true);
        for (uint8_t code : c.vWrites)
            pSim->FailRequest(code, sim::RequestFault::Timeout);
        std::this_thread::sleep_for(100ms);

        std::mutex mtxCalls;
        std::vector<Call> controlCalls;
        std::atomic<bool> stopControl{false};
        auto control = RunWithin(0ms, "the control calls", [&] {
            long gain = 10;
            do {
                Call call;
                call.tBegan = Clock::now();
                call.iCode = c.bSetterLoop ? EKRSetControlValue(id, EKR_GAIN, gain ^= 1, EKR_FALSE)
                                           : EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8);
                call.tEnded = Clock::now();
                std::lock_guard<std::mutex> lock(mtxCalls);
                controlCalls.push_back(call);
            } while (c.bSetterLoop && !stopControl && controlCalls.back().iCode != EKR_ERROR_NOT_OPEN);
            return 0;
        });
        // The close comes while the camera holds a write of the control call
        // under way: the call cannot return before the test lets it go.
        std::this_thread::sleep_for(200ms);
        pSim->ClearLog();
        ASSERT_TRUE(AwaitRequest(c.vWrites)) << "the control call writes";
        HoldRequestsOf(c.vWrites);
        ASSERT_TRUE(WaitFor([&] { return !pSim->Held().empty(); })) << "a write of the control call is held";
        auto closing = RunWithin(0ms, "EKRCloseCamera", [&] { return EKRCloseCamera(id); });

        // The reader leaves its loop at the first call without a frame,
        // while the write is still held.
        const bool bReadEnded = reader.wait_for(60s) == std::future_status::ready;
        EXPECT_EQ(control.wait_for(0ms), std::future_status::timeout) << "the control call returned while held";
        pSim->LetHeldGo();
        ASSERT_TRUE(bReadEnded) << "the read ends at the close, before the control call under way returns";
        const std::vector<Call> reads = reader.get();
        ASSERT_FALSE(reads.empty());
        const Call& lastRead = reads.back();
        EXPECT_TRUE(lastRead.iCode == EKR_ERROR_NO_IMAGE || lastRead.iCode == EKR_ERROR_NOT_OPEN) << lastRead.iCode;
        AwaitWithin(closing, 60s, "EKRCloseCamera");
        EXPECT_EQ(closing.get(), EKR_OK);
        stopControl = true;
        AwaitWithin(control, 60s, "the control calls");
        EXPECT_TRUE(pSim->Requests(sim::kReqStartStream).empty()) << "the video started again during the close";
        pSim->ClearRequestFaults();
        pSim->SetSilent(false);

        std::lock_guard<std::mutex> lock(mtxCalls);
        const Clock::time_point readEnded = lastRead.tEnded;
        for (const Call& call : controlCalls) {
            if (call.tBegan > readEnded) {
                EXPECT_EQ(call.iCode, EKR_ERROR_NOT_OPEN) << "a call that began once the close had begun";
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Calls waiting for a lock of a camera that stopped answering
// ---------------------------------------------------------------------------

// The lock of the camera that a call under way holds for long, and the call
// that waits for it. The camera sends no frame, and the requests of the call
// under way time out.
enum class Lock {
    Control, // a gain setter called again and again holds it; a gain read waits
    Image,   // a read waiting for a frame without limit holds it; another such read waits
    Stop,    // a stop holds it (every request of it times out); another stop waits
    // The stop lock, which a stop holds; a same-format EKRSetROIFormat takes
    // the control lock at once and waits for the stop lock inside the call,
    // to pause the video it found running.
    SetBehindStop,
    // The capture's own lock, which a stop holds while its capture ends; a
    // start waits for it inside the call.
    StartBehindStop,
};

struct LockWaitCase {
    const char* pszClass;
    Lock eLock;
    bool bClose; // the wait ends by a close; else by the call under way returning
    std::vector<uint8_t> vTimingOut; // the requests that time out
};

// One call of each lock, on the camera of id: what the call under way does
// (again and again for the control lock), and the call that waits behind it.
int HoldingCall(Lock eLock, int id, long& lGain)
{
    std::vector<uint8_t> buf(static_cast<size_t>(kWidth) * kHeight);
    switch (eLock) {
    case Lock::Control:
        return EKRSetControlValue(id, EKR_GAIN, lGain ^= 1, EKR_FALSE);
    case Lock::Image:
        return EKRGetVideoData(id, buf.data(), static_cast<long>(buf.size()), -1);
    case Lock::Stop:
    case Lock::SetBehindStop:
    case Lock::StartBehindStop:
        break;
    }
    return EKRStopVideoCapture(id);
}

int WaitingCall(Lock eLock, int id)
{
    long lValue = 0;
    EKR_BOOL bAuto = EKR_FALSE;
    switch (eLock) {
    case Lock::Control:
        return EKRGetControlValue(id, EKR_GAIN, &lValue, &bAuto);
    case Lock::SetBehindStop:
        return EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8);
    case Lock::StartBehindStop:
        return EKRStartVideoCapture(id);
    case Lock::Image:
    case Lock::Stop:
        break;
    }
    long lGain = 0;
    return HoldingCall(eLock, id, lGain);
}

// A call that waits for a lock of the camera while another call holds it
// across requests to a camera that stopped answering: when a close begins,
// the waiting call answers EKR_ERROR_NOT_OPEN before the call under way
// returns, and so does a reader that reads again and again with short waits
// (it never waits for a control call's requests); the camera holds a request
// of the call under way until then, so that it cannot return before. The
// close returns, and
// the camera opens and streams again. Without a close, the waiting call runs
// once the call under way has returned, and the program goes on (a gain set
// and read back, video and a frame). An FPGA camera and a head-word USB 2.0
// camera, each lock, a set waiting for the stop lock inside the call, and
// on a camera-register camera a start waiting for the capture's lock inside
// the call.
TEST_F(CaptureEndTest, ACallWaitingForALockEndsAtACloseOrRunsWhenTheLockIsFree)
{
    const std::vector<uint8_t> kFpgaWrites = {sim::kReqWriteFpga, sim::kReqWriteReg8};
    const std::vector<uint8_t> kUsb2Writes = {sim::kReqWriteReg16};
    // A stop's requests: every request the cameras know.
    const std::vector<uint8_t> kEveryRequest = {
        sim::kReqSensorClk24, sim::kReqSensorClk48, sim::kReqWriteReg16,  sim::kReqReadReg16,
        sim::kReqStartStream, sim::kReqStopStream,  sim::kReqOutput8Bit,  sim::kReqOutput16Bit,
        sim::kReqSensorClkStop, sim::kReqSensorClkStart, sim::kReqWriteReg8, sim::kReqReadReg8,
        sim::kReqReadFpga,    sim::kReqWriteFpga,   sim::kReqGpif32Bit,   sim::kReqSetXferCount};
    // A read waits while no frame comes: its camera keeps answering, so that
    // the capture thread goes on through its recoveries.
    const std::vector<uint8_t> kNoRequest;
    std::vector<LockWaitCase> cases;
    for (bool bClose : {true, false}) {
        cases.push_back({"CCameraS807MC_Pro", Lock::Control, bClose, kFpgaWrites});
        cases.push_back({"CCameraS856MM", Lock::Control, bClose, kUsb2Writes});
        cases.push_back({"CCameraS807MC_Pro", Lock::Image, bClose, kNoRequest});
        cases.push_back({"CCameraS856MM", Lock::Image, bClose, kNoRequest});
        cases.push_back({"CCameraS807MC_Pro", Lock::Stop, bClose, kEveryRequest});
        cases.push_back({"CCameraS856MM", Lock::Stop, bClose, kEveryRequest});
        cases.push_back({"CCameraS807MC_Pro", Lock::SetBehindStop, bClose, kEveryRequest});
        cases.push_back({"CCameraS856MM", Lock::SetBehindStop, bClose, kEveryRequest});
        // Its stop on a silent camera waits out a long row of time-outs.
        cases.push_back({"CCameraS853MM_Pro", Lock::StartBehindStop, bClose, kEveryRequest});
    }
    for (const LockWaitCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszClass) + " lock " + std::to_string(static_cast<int>(c.eLock)) +
                     (c.bClose ? ", ended by a close" : ", ended by the call under way"));
        const int id = StartVideo(c.pszClass);
        ASSERT_GE(id, 0);
        if (c.eLock == Lock::Stop || c.eLock == Lock::SetBehindStop || c.eLock == Lock::StartBehindStop) {
            // The stop then waits for the frame under way on the 856 (the
            // 807 ends it at once but times out ending its capture).
            SetControl(EKR_EXPOSURE, 500000);
            EXPECT_FALSE(ReadVideo().empty());
        }
        // With a close, the call under way is kept in a request the camera
        // holds: it cannot return before the test lets the request go, once
        // the close's calls have ended. A stop's requests are held from the
        // silence on: a request of the capture thread that timed out once the
        // stop had told it to stop would end its requests (on the 856, whose
        // capture thread writes in every long-exposure pass, one sent before
        // the stop could), and nothing would be held. The setter's are held
        // from its next write on. A held request keeps the register lock,
        // which the size of a frame to read takes: it is taken before.
        const bool bHold = c.bClose && !c.vTimingOut.empty();
        const long lFrameBytes = ImageBytes();
        pSim->SetSilent(true);
        if (bHold && c.eLock != Lock::Control) {
            HoldRequestsOf(c.vTimingOut);
        } else {
            for (uint8_t code : c.vTimingOut)
                pSim->FailRequest(code, sim::RequestFault::Timeout);
        }
        // The frames sent before the silence (the last one was on its way)
        // are read.
        for (uint64_t sent = ~0ull; sent != pSim->FramesSent();) {
            sent = pSim->FramesSent();
            std::this_thread::sleep_for(200ms);
        }
        std::vector<uint8_t> frame(static_cast<size_t>(lFrameBytes));
        while (EKRGetVideoData(id, frame.data(), lFrameBytes, 0) == EKR_OK) {
        }
        // The call under way, recorded call by call (the gain setter goes on
        // until told to stop or the camera is closed); with the gain setter,
        // a reader that calls again and again with short waits, as a program
        // polling for frames does; and the call that waits for the lock.
        std::mutex mtxCalls;
        std::vector<Call> callsUnderWay;
        Call waitingCall;
        std::atomic<bool> stopHolding{false}, readsDone{false};
        std::future<int> holder, waiter;
        std::future<std::vector<Call>> reader;
        // Should a check fail on the way, the camera answers again and
        // closes, so the calls still running end before their futures wait.
        const OnExit cleanup([&] {
            stopHolding = true;
            readsDone = true;
            pSim->ClearRequestFaults();
            pSim->SetSilent(false);
            EKRCloseCamera(id);
        });
        holder = RunWithin(0ms, "the call under way", [&] {
            long lGain = 10;
            for (;;) {
                Call call;
                call.tBegan = Clock::now();
                call.iCode = HoldingCall(c.eLock, id, lGain);
                call.tEnded = Clock::now();
                std::lock_guard<std::mutex> lock(mtxCalls);
                callsUnderWay.push_back(call);
                if (c.eLock != Lock::Control || stopHolding || call.iCode == EKR_ERROR_NOT_OPEN)
                    return 0;
            }
        });
        if (c.eLock == Lock::Control) {
            reader = RunWithin(0ms, "the short reads", [id, &readsDone] {
                std::vector<uint8_t> buf(static_cast<size_t>(kWidth) * kHeight);
                std::vector<Call> calls;
                while (!readsDone) {
                    Call call;
                    call.tBegan = Clock::now();
                    call.iCode = EKRGetVideoData(id, buf.data(), static_cast<long>(buf.size()), 20);
                    call.tEnded = Clock::now();
                    calls.push_back(call);
                    if (call.iCode == EKR_ERROR_NOT_OPEN)
                        break;
                }
                return calls;
            });
            pSim->ClearLog();
            ASSERT_TRUE(AwaitRequest(c.vTimingOut)) << "the setter writes";
        }
        if (bHold) {
            if (c.eLock == Lock::Control)
                HoldRequestsOf(c.vTimingOut);
            ASSERT_TRUE(WaitFor([&] { return !pSim->Held().empty(); })) << "a request of the call under way is held";
        }
        std::this_thread::sleep_for(100ms);
        waiter = RunWithin(0ms, "the waiting call", [&] {
            waitingCall.tBegan = Clock::now();
            waitingCall.iCode = WaitingCall(c.eLock, id);
            waitingCall.tEnded = Clock::now();
            return 0;
        });
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(waiter.wait_for(0ms), std::future_status::timeout) << "the call waits for the lock";
        ASSERT_EQ(holder.wait_for(0ms), std::future_status::timeout)
            << "the call under way goes on; it returned " << (callsUnderWay.empty() ? -1 : callsUnderWay.back().iCode);

        if (c.bClose) {
            auto closing = RunWithin(0ms, "EKRCloseCamera", [&] { return EKRCloseCamera(id); });
            // The waiting call and the reads end while the call under way
            // waits for the request the camera holds (or, on the image lock,
            // for a frame). The reader stops at its first EKR_ERROR_NOT_OPEN.
            const bool bWaiterEnded = waiter.wait_for(60s) == std::future_status::ready;
            const bool bReadsEnded = !reader.valid() || reader.wait_for(60s) == std::future_status::ready;
            if (!c.vTimingOut.empty()) {
                EXPECT_EQ(holder.wait_for(0ms), std::future_status::timeout)
                    << "the call under way returned while its request was held";
            }
            pSim->LetHeldGo();
            ASSERT_TRUE(bWaiterEnded) << "the waiting call answers at the close";
            EXPECT_EQ(waitingCall.iCode, EKR_ERROR_NOT_OPEN);
            ASSERT_TRUE(bReadsEnded) << "the reads end at the close";
            if (reader.valid()) {
                const std::vector<Call> reads = reader.get();
                ASSERT_FALSE(reads.empty());
                EXPECT_EQ(reads.back().iCode, EKR_ERROR_NOT_OPEN);
            }
            AwaitWithin(closing, 60s, "EKRCloseCamera");
            EXPECT_EQ(closing.get(), EKR_OK);
            AwaitWithin(holder, 60s, "the call under way");
            pSim->ClearRequestFaults();
            pSim->SetSilent(false);
            // The program opens the camera again and streams.
            ASSERT_EQ(EKROpenCamera(id), EKR_OK);
            ASSERT_EQ(EKRInitCamera(id), EKR_OK);
            SetFormat(kWidth, kHeight, 1, EKR_IMG_RAW8);
            ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
            EXPECT_FALSE(ReadVideo().empty());
        } else {
            // The call under way returns: the camera answers again (a read
            // gets its frame), the setter stops, the stop ends its capture.
            pSim->ClearRequestFaults();
            pSim->SetSilent(false);
            stopHolding = true;
            AwaitWithin(holder, 60s, "the call under way");
            AwaitWithin(waiter, 60s, "the waiting call");
            if (reader.valid()) {
                readsDone = true;
                AwaitWithin(reader, 60s, "the short reads");
            }
            std::lock_guard<std::mutex> lock(mtxCalls);
            ASSERT_FALSE(callsUnderWay.empty());
            if (c.eLock != Lock::Control) {
                EXPECT_EQ(callsUnderWay.back().iCode, EKR_OK) << "the frame, the stop"; // a set may time out
            }
            EXPECT_EQ(waitingCall.iCode, EKR_OK) << "the waiting call runs once the lock is free";
            // The program goes on: a gain set and read back, video and a frame.
            SetControl(EKR_GAIN, 20);
            EXPECT_EQ(Control(EKR_GAIN), 20);
            ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
            EXPECT_FALSE(ReadVideo().empty());
        }
        EXPECT_EQ(EKRStopVideoCapture(id), EKR_OK);
    }
}

// A control call under way when a close begins, on a camera that has
// stopped answering: a same-format EKRSetROIFormat, which sends dozens of
// register writes, each waiting out its time-out. From the close's start on
// the call sends none: it answers EKR_ERROR_NOT_OPEN once the write it has
// in flight has been answered, and the close returns after it. The camera
// holds a write of the set until the close has cut the calls under way short
// (the library logs it), and holds every later write of the set's kinds: a
// further write of the set would keep it from returning. An FPGA camera, a
// camera-register camera and a head-word USB 2.0 camera.
TEST_F(CaptureEndTest, AControlCallUnderWayAtACloseSendsNoFurtherRequest)
{
    struct Row {
        const char* pszClass;
        std::vector<uint8_t> vWrites; // the set's writes; every other request answers
    };
    const Row rows[] = {
        {"CCameraS807MC_Pro", {sim::kReqWriteFpga, sim::kReqWriteReg8}},
        {"CCameraS853MC_Pro", {sim::kReqWriteFpga, sim::kReqWriteReg16}},
        {"CCameraS856MM", {sim::kReqWriteReg16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pszClass);
        const int id = OpenAt(row.pszClass, 10000);
        ASSERT_GE(id, 0);
        for (uint8_t code : row.vWrites)
            pSim->FailRequest(code, sim::RequestFault::Timeout);
        pSim->ClearLog();
        int iSet = EKR_OK;
        auto setting = RunWithin(0ms, "the set", [&] {
            iSet = EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8);
            return 0;
        });
        // Should a check fail on the way, what is held goes, so that the
        // calls still running end before their futures wait.
        const OnExit cleanup([&] { pSim->ClearRequestFaults(); });
        // Two of its writes have timed out: the set is well under way.
        auto writes = [&] {
            size_t n = 0;
            for (uint8_t code : row.vWrites)
                n += pSim->Requests(code).size();
            return n;
        };
        ASSERT_TRUE(WaitFor([&] { return writes() >= 3; })) << "the set writes";
        HoldRequestsOf(row.vWrites);
        ASSERT_TRUE(WaitFor([&] { return !pSim->Held().empty(); })) << "a write of the set is held";
        {
            LiveLog log(true);
            auto closing = RunWithin(0ms, "EKRCloseCamera", [&] { return EKRCloseCamera(id); });
            EXPECT_TRUE(log.WaitFor("calls under way cut short")) << "the close begins";
            // The held write is answered; a later one would be held, and the
            // set would not return.
            pSim->LetHeldGo(true);
            EXPECT_EQ(setting.wait_for(60s), std::future_status::ready)
                << "the set sent a write once the close had begun";
            // The close's own requests come once the set has returned.
            pSim->LetHeldGo();
            AwaitWithin(closing, 60s, "EKRCloseCamera");
            EXPECT_EQ(closing.get(), EKR_OK);
        }
        AwaitWithin(setting, 60s, "the set");
        EXPECT_EQ(iSet, EKR_ERROR_NOT_OPEN) << "the set is cut short";
    }
}

// A stop that comes while the capture thread sets a free-run video up ends
// the set-up: the thread makes no further request of it, so that on a
// camera that has stopped answering the stop does not wait out the time-out
// of every request left (on 823 MM a close waited 9.7 s so). The camera
// holds the set-up's USB reset and answers nothing after it; the stop comes
// once the thread waits in the reset, which is let go once the stop has told
// the thread (the library logs it). The stream is not started, and at most
// one request reaches the camera after the reset (the end's first, which
// goes unanswered, after which the thread makes none). One camera of each
// skeleton whose free-run thread has such a set-up.
TEST_F(CaptureEndTest, AStopDuringTheFreeRunSetUpEndsIt)
{
    const char* const classes[] = {"CCameraS823MM",    "CCameraS807MC_Pro", "CCameraS853MC_Pro", "CCameraS843MM",
                                   "CCameraS824MM_Pro", "CCameraS819MC",     "CCameraS803MC",     "CCameraS815MC_Pro",
                                   "CCameraS833MM",     "CCameraS818MM"};
    for (const char* pszClass : classes) {
        SCOPED_TRACE(pszClass);
        const int id = OpenAt(pszClass, 10000);
        ASSERT_GE(id, 0);
        pSim->ClearLog();
        pSim->HoldNextReset();
        const OnExit cleanup([&] {
            pSim->ClearRequestFaults();
            pSim->SetSilent(false);
        });
        ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
        ASSERT_TRUE(WaitFor([&] { return !pSim->Held().empty(); }, 20000)) << "the set-up resets the camera";
        pSim->StopAnswering();
        const std::vector<uint8_t> after = StopWhileTheResetIsHeld(id);
        ASSERT_FALSE(HasFatalFailure());
        // The thermometer is read by the camera's other threads now and then.
        const std::string strAfter = RequestsText(after);
        const bool bStarted = std::count(after.begin(), after.end(), sim::kReqStartStream) > 0;
        const size_t n = after.size() - std::count(after.begin(), after.end(), sim::kReqReadTemp);
        EXPECT_FALSE(bStarted) << "the stream started after the reset the stop ended; requests:" << strAfter;
        EXPECT_LE(n, 1u) << "requests after the reset the stop ended:" << strAfter;
    }
}

// The same for the set-up the thread makes again when frames stop coming
// in free-run video: a camera that falls silent in 10 ms video is reset
// after a few empty reads; a stop that comes while that reset is held ends
// the set-up, and the stream is not started again (the thread's end still
// stops it). Cameras of four skeletons (every one whose thread sets the
// camera up again so failed before; each row waits out the end's time-outs).
TEST_F(CaptureEndTest, AStopDuringTheSetUpAfterFramesStoppedEndsIt)
{
    const char* const classes[] = {"CCameraS823MM", "CCameraS807MC_Pro", "CCameraS853MC_Pro", "CCameraS803MC"};
    for (const char* pszClass : classes) {
        SCOPED_TRACE(pszClass);
        const int id = StartVideo(pszClass);
        ASSERT_GE(id, 0);
        pSim->HoldNextReset();
        const OnExit cleanup([&] {
            pSim->ClearRequestFaults();
            pSim->SetSilent(false);
        });
        pSim->ClearLog();
        pSim->StopAnswering();
        ASSERT_TRUE(WaitFor([&] { return !pSim->Held().empty(); }, 30000)) << "frames stopped, the thread resets";
        const std::vector<uint8_t> after = StopWhileTheResetIsHeld(id);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(std::count(after.begin(), after.end(), sim::kReqStartStream), 0)
            << "the stream started again after the reset the stop ended; requests:" << RequestsText(after);
    }
}

// A capture thread told to stop on a camera that has stopped answering makes
// no further request once one of its requests has gone unanswered: a
// stream's set-up or end is tens of register writes, and each would wait
// out its time-out (a stop 2 s into the set-up of a camera silent from
// before the start took 17 s on the 853 cameras). The camera answers
// nothing from before the start; once the thread's set-up has sent a few
// requests, a stop: at most one more request reaches the camera after the
// library has logged that it told the thread (one under way may still be
// answered by its time-out before the thread tries the next). Cameras of
// four capture threads.
TEST_F(CaptureEndTest, AStoppedThreadMakesNoFurtherRequestOfACameraThatDoesNotAnswer)
{
    for (const char* pszClass : {"CCameraS853MC_Pro", "CCameraS807MC_Pro", "CCameraS803MC", "CCameraS856MM"}) {
        SCOPED_TRACE(pszClass);
        const int id = OpenAt(pszClass, 10000);
        ASSERT_GE(id, 0);
        const OnExit cleanup([&] {
            pSim->ClearRequestFaults();
            pSim->SetSilent(false);
        });
        pSim->ClearLog();
        pSim->StopAnswering();
        ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
        ASSERT_TRUE(WaitFor([&] { return pSim->Requests().size() >= 3; }, 20000)) << "the set-up sends requests";
        LiveLog log(true);
        auto stopping = RunWithin(0ms, "EKRStopVideoCapture", [&] { return EKRStopVideoCapture(id); });
        ASSERT_TRUE(log.WaitFor("the capture threads are told to stop")) << "the stop begins";
        const auto tTold = sim::Clock::now();
        AwaitWithin(stopping, 120s, "EKRStopVideoCapture");
        EXPECT_EQ(stopping.get(), EKR_OK);
        size_t after = 0;
        for (const sim::RequestRecord& r : pSim->Requests())
            after += r.tTime > tTold && r.bRequest != sim::kReqReadTemp ? 1 : 0; // the thermometer: other threads
        EXPECT_LE(after, 1u) << "requests after the thread was told to stop";
    }
}

// ---------------------------------------------------------------------------
// Trigger modes
// ---------------------------------------------------------------------------

// Trigger cameras of two skeletons.
const char* const kTriggerClasses[] = {"CCameraS807MC_Pro", "CCameraS838MM"};

class TriggerEndTest : public CaptureEndTest {
protected:
    // The class's camera open at 320 x 240 RAW8, 1 ms, in the soft-edge
    // trigger mode.
    int OpenInTriggerMode(const char* pszClass)
    {
        const int id = OpenAt(pszClass, 1000);
        if (id >= 0) {
            EXPECT_EQ(EKRSetCameraMode(id, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
        }
        return id;
    }
    // One soft trigger (the frame follows the falling edge) once the
    // capture's thread has started the camera's stream; waits until the
    // camera has sent the frame.
    void Trigger()
    {
        const auto ready = Clock::now() + 20s;
        while (!pSim->StreamOpen() && Clock::now() < ready)
            std::this_thread::sleep_for(1ms);
        const uint64_t before = pSim->FramesSent();
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
        ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
        const auto end = Clock::now() + 20s;
        while (pSim->FramesSent() == before && Clock::now() < end)
            std::this_thread::sleep_for(1ms);
        ASSERT_GT(pSim->FramesSent(), before) << "the trigger brings a frame";
    }
    // A trigger start (video, or a single exposure) whose set-up's USB reset
    // the camera holds: whileHeld runs, with the library's log as it comes,
    // once the thread has sent the reset; the reset is let go when it
    // returns (or a check on the way fails), and the start's answer is
    // awaited.
    int StartAgainstAHeldReset(int id, bool bExposure, const std::function<void(LiveLog&)>& whileHeld)
    {
        pSim->ClearLog();
        pSim->HoldNextReset();
        int iStart = -1;
        std::future<int> starting;
        {
            LiveLog log(true);
            starting = RunWithin(0ms, "the start", [&] {
                iStart = bExposure ? EKRStartExposure(id, EKR_FALSE) : EKRStartVideoCapture(id);
                return 0;
            });
            // Should a check fail on the way, the reset goes, so that the
            // start ends before its future waits.
            const OnExit letGo([&] { pSim->LetHeldGo(); });
            [&] {
                ASSERT_TRUE(WaitFor([&] { return !pSim->Held().empty(); })) << "the trigger thread resets the camera";
                whileHeld(log);
            }();
        }
        AwaitWithin(starting, 60s, "the start");
        return iStart;
    }
    // The image the camera's read-out makes of the frame with this counter.
    std::vector<uint8_t> Expected(uint16_t counter) const { return ExpectedRaw8(iId, counter, kWidth, kHeight); }
    uint16_t LastCounter() const { return pSim->FrameStarts().back().usCounter; }
};

// A single exposure in a trigger mode ends as in free run: working until a
// trigger brings its frame, then EKR_EXP_SUCCESS, and EKRGetDataAfterExp
// reads that frame once. Stopped before a trigger came, it has failed and
// has no image.
TEST_F(TriggerEndTest, ASingleExposureEndsWithTheFrameATriggerBrings)
{
    for (const char* pszClass : kTriggerClasses) {
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenInTriggerMode(pszClass), 0);
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        std::this_thread::sleep_for(100ms);
        EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
        ASSERT_EQ(EKRGetExpStatus(iId, &eState), EKR_OK);
        EXPECT_EQ(eState, EKR_EXP_WORKING) << "no trigger yet";
        Trigger();
        EXPECT_EQ(WaitExposure(20000), EKR_EXP_SUCCESS);
        const std::vector<uint8_t> image = ReadExposure();
        EXPECT_TRUE(image == Expected(LastCounter())) << "the triggered frame";
        ASSERT_EQ(EKRGetExpStatus(iId, &eState), EKR_OK);
        EXPECT_EQ(eState, EKR_EXP_IDLE);
        EXPECT_TRUE(ReadExposure().empty()) << "read once";

        // Stopped before a trigger.
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(EKRStopExposure(iId), EKR_OK);
        ASSERT_EQ(EKRGetExpStatus(iId, &eState), EKR_OK);
        EXPECT_EQ(eState, EKR_EXP_FAILED);
        EXPECT_TRUE(ReadExposure().empty());
    }
}

// A trigger capture restarted in its format while no trigger comes counts no
// dropped frame: the stop that ends its wait for a trigger loses nothing.
// Frames triggered before a stop stay readable after it, until the next
// start, which begins a new capture without them.
TEST_F(TriggerEndTest, RestartsDropNothingAndTriggeredFramesOutliveTheStop)
{
    for (const char* pszClass : kTriggerClasses) {
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenInTriggerMode(pszClass), 0);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(EKRSetROIFormat(iId, kWidth, kHeight, 1, EKR_IMG_RAW8), EKR_OK);
        int dropped = -1;
        ASSERT_EQ(EKRGetDroppedFrames(iId, &dropped), EKR_OK);
        EXPECT_EQ(dropped, 0) << "restarts without a trigger";

        // Two triggered frames, neither read before the stop.
        Trigger();
        const uint16_t first = LastCounter();
        Trigger();
        const uint16_t second = LastCounter();
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(ReadVideo(0) == Expected(first));
        EXPECT_TRUE(ReadVideo(0) == Expected(second));
        EXPECT_TRUE(ReadVideo(0).empty());

        // One more, left unread at the stop: the next start drops it.
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        Trigger();
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
        EXPECT_TRUE(ReadVideo(300).empty()) << "the frame of the capture before the start";
        ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
    }
}

// The frames triggers brought before a stop stay readable across what keeps
// the image (the region set again with the same values, a change of camera
// mode), and go with a set of another size, type or bin, or with the next
// capture (a single exposure too); a set back to the first format brings
// none of them back.
TEST_F(TriggerEndTest, TriggeredFramesLeftAtAStopGoWithTheirFormat)
{
    struct Step {
        const char* pszWhat;
        int (*fnStep)(int id);
        bool bKeeps;
    };
    const Step steps[] = {
        {"the same values", [](int id) { return EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8); }, true},
        {"free run", [](int id) { return EKRSetCameraMode(id, EKR_CAM_MODE_FREE_RUN); }, true},
        {"another size", [](int id) { return EKRSetROIFormat(id, 256, 192, 1, EKR_IMG_RAW8); }, false},
        {"another type", [](int id) { return EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_Y8); }, false},
        {"another bin", [](int id) { return EKRSetROIFormat(id, kWidth, kHeight, 2, EKR_IMG_RAW8); }, false},
        {"a single exposure", [](int id) { return EKRStartExposure(id, EKR_FALSE); }, false},
    };
    for (const char* pszClass : kTriggerClasses) {
        SCOPED_TRACE(pszClass);
        ASSERT_GE(OpenInTriggerMode(pszClass), 0);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.pszWhat);
            SetFormat(kWidth, kHeight, 1, EKR_IMG_RAW8);
            ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            Trigger();
            Trigger();
            std::this_thread::sleep_for(100ms);
            ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
            ASSERT_EQ(step.fnStep(iId), EKR_OK);
            if (!step.bKeeps) {
                EXPECT_TRUE(ReadVideo(0).empty()) << "a frame of the first format";
            }
            ASSERT_EQ(EKRStopExposure(iId), EKR_OK); // the single exposure's capture, if any
            // Back to the first format.
            SetFormat(kWidth, kHeight, 1, EKR_IMG_RAW8);
            int frames = 0;
            while (!ReadVideo(0).empty())
                frames++;
            EXPECT_EQ(frames, step.bKeeps ? 2 : 0);
        }
    }
}

// A trigger sent as soon as a call that starts a trigger capture, or starts
// it again, has returned brings its frame: EKRStartVideoCapture,
// EKRStartExposure, and EKRSetROIFormat in the same format during the
// trigger capture; a soft trigger, and an edge on the trigger input in the
// external mode. Trigger cameras of two skeletons.
TEST_F(TriggerEndTest, ATriggerSentAsSoonAsTheCaptureStartsBringsItsFrame)
{
    enum class Start { Video, Exposure, SameFormat };
    for (const char* pszClass : {"CCameraS807MC_Pro", "CCameraS852MM_Pro"}) {
        for (Start eStart : {Start::Video, Start::Exposure, Start::SameFormat})
        for (bool bExternal : {false, true}) {
            SCOPED_TRACE(std::string(pszClass) + " start " + std::to_string(static_cast<int>(eStart)) +
                         (bExternal ? " external" : " soft"));
            ASSERT_GE(OpenInTriggerMode(pszClass), 0);
            if (bExternal) {
                ASSERT_EQ(EKRSetCameraMode(iId, EKR_CAM_MODE_EXT_RISING_EDGE), EKR_OK);
            }
            const uint64_t before = pSim->FramesSent();
            switch (eStart) {
            case Start::Video:
                ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
                break;
            case Start::Exposure:
                ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
                break;
            case Start::SameFormat:
                ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
                ASSERT_EQ(EKRSetROIFormat(iId, kWidth, kHeight, 1, EKR_IMG_RAW8), EKR_OK);
                break;
            }
            if (bExternal) {
                pSim->ExternalTrigger();
            } else {
                ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_TRUE), EKR_OK);
                ASSERT_EQ(EKRSendSoftTrigger(iId, EKR_FALSE), EKR_OK);
            }
            if (eStart == Start::Exposure) {
                EXPECT_EQ(WaitExposure(20000), EKR_EXP_SUCCESS);
                EXPECT_FALSE(ReadExposure().empty());
                ASSERT_EQ(EKRStopExposure(iId), EKR_OK);
            } else {
                EXPECT_FALSE(ReadVideo(10000).empty()) << "the trigger's frame";
                ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
            }
            EXPECT_EQ(pSim->FramesSent(), before + 1) << "one trigger, one frame";
        }
    }
}

// A camera that stops answering as a trigger capture begins (at the USB
// reset with which its thread sets the camera up): the call that started
// the capture, or started it again, never sees the camera ready for a
// trigger and answers EKR_ERROR_FAILED, leaving no capture running; a stop
// from another thread ends its wait (EKR_ERROR_FAILED too), and a close does
// (EKR_ERROR_NOT_OPEN). The set-up ends at the first request the camera
// leaves unanswered, so the stream is never started. Once the camera answers
// again the program goes on: the camera mode changes (no capture runs), and
// a trigger capture brings its frame. An FPGA trigger camera, 852 MM Pro and a camera-register camera;
// every start with nothing else, a stop during the start of video and of an
// exposure, a close during the start of video.
TEST_F(TriggerEndTest, ATriggerStartOnACameraThatStopsAnsweringFails)
{
    enum class Start { Video, Exposure, SameFormat };
    enum class Then { Nothing, Stop, Close };
    struct Row {
        Start eStart;
        Then eThen;
    };
    const Row rows[] = {{Start::Video, Then::Nothing},  {Start::Exposure, Then::Nothing},
                        {Start::SameFormat, Then::Nothing}, {Start::Video, Then::Stop},
                        {Start::Exposure, Then::Stop},  {Start::Video, Then::Close}};
    for (const char* pszClass : {"CCameraS807MC_Pro", "CCameraS852MM_Pro", "CCameraS853MM_Pro"})
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(pszClass) + " start " + std::to_string(static_cast<int>(row.eStart)) + " then " +
                     std::to_string(static_cast<int>(row.eThen)));
        const int id = OpenInTriggerMode(pszClass);
        ASSERT_GE(id, 0);
        if (row.eStart == Start::SameFormat) {
            ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
        }
        const int resets = pSim->Resets();
        pSim->ClearLog();
        pSim->StopAnsweringAtReset();

        int iStart = EKR_OK;
        auto starting = RunWithin(0ms, "the start", [&] {
            switch (row.eStart) {
            case Start::Video:
                iStart = EKRStartVideoCapture(id);
                break;
            case Start::Exposure:
                iStart = EKRStartExposure(id, EKR_FALSE);
                break;
            case Start::SameFormat:
                iStart = EKRSetROIFormat(id, kWidth, kHeight, 1, EKR_IMG_RAW8);
                break;
            }
            return 0;
        });
        if (row.eThen != Then::Nothing) {
            // As soon as the camera has fallen silent.
            const auto limit = Clock::now() + 20s;
            while (pSim->Resets() == resets && Clock::now() < limit)
                std::this_thread::sleep_for(1ms);
            ASSERT_GT(pSim->Resets(), resets) << "the trigger thread resets the camera";
            int iEnd = EKR_ERROR_FAILED;
            if (row.eThen == Then::Close)
                iEnd = EKRCloseCamera(id);
            else if (row.eStart == Start::Exposure)
                iEnd = EKRStopExposure(id);
            else
                iEnd = EKRStopVideoCapture(id);
            EXPECT_EQ(iEnd, EKR_OK);
        }
        AwaitWithin(starting, 60s, "the start");
        EXPECT_EQ(iStart, row.eThen == Then::Close ? EKR_ERROR_NOT_OPEN : EKR_ERROR_FAILED);
        EXPECT_TRUE(pSim->Requests(sim::kReqStartStream).empty()) << "the set-up ends at the unanswered request";

        pSim->ClearRequestFaults();
        pSim->SetSilent(false);
        if (row.eThen == Then::Close)
            continue;
        if (row.eStart == Start::Exposure) {
            EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
            ASSERT_EQ(EKRGetExpStatus(id, &eState), EKR_OK);
            EXPECT_EQ(eState, EKR_EXP_FAILED);
        }
        EXPECT_EQ(EKRSetCameraMode(id, EKR_CAM_MODE_FREE_RUN), EKR_OK) << "no capture runs";
        ASSERT_EQ(EKRSetCameraMode(id, EKR_CAM_MODE_SOFT_EDGE), EKR_OK);
        ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
        Trigger();
        EXPECT_FALSE(ReadVideo(10000).empty()) << "the trigger's frame";
        ASSERT_EQ(EKRStopVideoCapture(id), EKR_OK);
    }
}

// A stop ends a trigger start's wait at once: it tells the capture before it
// saves the settings, which waits for the register lock that the set-up's
// request in flight holds. The camera falls silent at the set-up's reset;
// the video stop comes once the first request after the reset has reached
// the camera, and the start answers EKR_ERROR_FAILED before that request's
// time-out ends the set-up (the thread logs it). A busy machine may hold
// the stop up until the request has timed out, which leaves nothing to
// show: the round is then tried again, up to five times. An FPGA trigger
// camera, 852 MM Pro and a camera-register camera.
TEST_F(TriggerEndTest, AStopEndsATriggerStartBeforeTheRequestInFlight)
{
    for (const char* pszClass : {"CCameraS807MC_Pro", "CCameraS852MM_Pro", "CCameraS853MM_Pro"}) {
        SCOPED_TRACE(pszClass);
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; attempt++) {
            const int id = OpenInTriggerMode(pszClass);
            ASSERT_GE(id, 0);
            const int resets = pSim->Resets();
            pSim->ClearLog();
            pSim->StopAnsweringAtReset();
            int iStart = EKR_OK, iStop = EKR_ERROR_FAILED;
            const std::string log = WithLog([&] {
                auto starting = RunWithin(0ms, "the start", [&] {
                    iStart = EKRStartVideoCapture(id);
                    fprintf(stderr, "<test> the start answered\n");
                    return 0;
                });
                // The first request after the reset is in flight.
                WaitFor([&] {
                    if (pSim->Resets() == resets)
                        return false;
                    for (const sim::RequestRecord& r : pSim->Requests())
                        if (r.tTime >= pSim->LastReset())
                            return true;
                    return false;
                }, 20000);
                fprintf(stderr, "<test> stopping\n");
                iStop = EKRStopVideoCapture(id);
                AwaitWithin(starting, 60s, "the start");
            });
            EXPECT_EQ(iStop, EKR_OK);
            EXPECT_EQ(iStart, EKR_ERROR_FAILED);
            ASSERT_GT(pSim->Resets(), resets) << "the trigger thread resets the camera";
            ASSERT_TRUE(InOrder(log, {"<test> stopping", "<test> the start answered"})) << log;
            shown = InOrder(log, {"<test> stopping", "the camera did not take the trigger set-up"});
            if (shown) {
                EXPECT_TRUE(InOrder(log, {"<test> the start answered", "the camera did not take the trigger set-up"}))
                    << "the start answered before the request in flight timed out\n" << log;
            }
            pSim->ClearRequestFaults();
            pSim->SetSilent(false);
        }
        EXPECT_TRUE(shown) << "five times the stop came after the request in flight had timed out";
    }
}

// A camera closed in a trigger mode, while a single exposure waited for its
// trigger, and opened again runs free: the FPGA of the camera, which kept
// its registers across the close, is in trigger mode no longer. A free-run
// exposure stopped once the camera streams for it, then the next one: that
// one ends with its image. One camera of each skeleton with trigger modes.
TEST_F(TriggerEndTest, ACameraClosedInATriggerModeOpensRunningFree)
{
    const char* const classes[] = {"CCameraS807MC_Pro", "CCameraS853MM_Pro", "CCameraS843MM",
                                   "CCameraS824MM_Pro", "CCameraS823MM_Pro", "CCameraS833MM"};
    for (const char* pszClass : classes) {
        SCOPED_TRACE(pszClass);
        const int id = OpenInTriggerMode(pszClass);
        ASSERT_GE(id, 0);
        ASSERT_EQ(EKRStartExposure(id, EKR_FALSE), EKR_OK) << "ready for its trigger";
        ASSERT_EQ(EKRCloseCamera(id), EKR_OK);
        ASSERT_EQ(EKROpenCamera(id), EKR_OK);
        ASSERT_EQ(EKRInitCamera(id), EKR_OK);
        CAM_MODE eMode = EKR_CAM_MODE_SOFT_EDGE;
        ASSERT_EQ(EKRGetCameraMode(id, &eMode), EKR_OK);
        EXPECT_EQ(eMode, EKR_CAM_MODE_FREE_RUN);
        SetFormat(kWidth, kHeight, 1, EKR_IMG_RAW8);
        SetControl(EKR_EXPOSURE, 200000);

        ASSERT_EQ(EKRStartExposure(id, EKR_FALSE), EKR_OK);
        ASSERT_TRUE(WaitFor([&] { return pSim->StreamOpen(); })) << "the camera streams for the exposure";
        ASSERT_EQ(EKRStopExposure(id), EKR_OK);
        ASSERT_EQ(EKRStartExposure(id, EKR_FALSE), EKR_OK);
        EXPECT_EQ(WaitExposure(20000), EKR_EXP_SUCCESS) << "the exposure after the stop";
        EXPECT_FALSE(ReadExposure().empty()) << "its image";
    }
}

// A trigger start whose set-up waits on a request the camera leaves
// unanswered, without a time-out of its own: the USB reset with which the
// trigger thread begins, which the camera holds. Once the reset has waited
// 1 s the start gives the set-up up (the library logs it) while the reset is
// still held; it then stops the thread, which ends when the reset returns,
// and answers EKR_ERROR_FAILED, leaving no capture running: a single
// exposure fails, its thread sends none of the set-up's further requests
// (the stream's stop and start), and the camera takes a trigger capture
// afterwards. Video and a single exposure on trigger cameras
// of three skeletons.
TEST_F(TriggerEndTest, ATriggerStartGivesUpOnAResetLeftUnansweredASecond)
{
    for (const char* pszClass : {"CCameraS807MC_Pro", "CCameraS852MM_Pro", "CCameraS853MM_Pro"})
    for (bool bExposure : {false, true}) {
        SCOPED_TRACE(std::string(pszClass) + (bExposure ? " single exposure" : " video"));
        const int id = OpenInTriggerMode(pszClass);
        ASSERT_GE(id, 0);
        const int iStart = StartAgainstAHeldReset(id, bExposure, [&](LiveLog& log) {
            EXPECT_TRUE(log.WaitFor("the trigger capture did not become ready"))
                << "the start gives up while the reset is held";
            // The reset goes once the start's stop has told the thread.
            EXPECT_TRUE(log.WaitFor("the capture threads are told to stop"));
            EXPECT_EQ(pSim->Held().size(), 1u);
            EXPECT_EQ(pSim->Held()[0].tLetGo, sim::TimePoint{}) << "the reset is held";
        });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(iStart, EKR_ERROR_FAILED);
        // The start's stop tells the thread before the reset returns.
        EXPECT_TRUE(pSim->Requests(sim::kReqStopStream).empty()) << "the set-up goes on after the reset";
        EXPECT_TRUE(pSim->Requests(sim::kReqStartStream).empty()) << "the set-up goes on after the reset";
        if (bExposure) {
            EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
            ASSERT_EQ(EKRGetExpStatus(id, &eState), EKR_OK);
            EXPECT_EQ(eState, EKR_EXP_FAILED);
        }
        ASSERT_EQ(EKRStartVideoCapture(id), EKR_OK);
        Trigger();
        EXPECT_FALSE(ReadVideo(10000).empty()) << "the trigger's frame";
        ASSERT_EQ(EKRStopVideoCapture(id), EKR_OK);
    }
}

// Stops this whole program, every thread of it (the library's, the
// simulator's), for the pause and lets it go on, as a machine busy with
// other work leaves a program without a processor. The child process that
// sends the stop and the continue is forked beforehand and waits on a pipe:
// forking a large program takes a while on a busy machine, and the program
// runs meanwhile, so that the stop came late. StopNow returns once the
// program runs again; a stopper never told to stop ends its child. The child
// notes when the program stopped (once the stop was sent) and when it was
// let go on (before the continue was sent), on the steady clock, in a page
// it shares with the program.
class ProgramStopper {
public:
    explicit ProgramStopper(std::chrono::milliseconds pause)
    {
        void* page = mmap(nullptr, sizeof(Times), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return;
        pTimes = static_cast<Times*>(page);
        int fds[2] = {-1, -1};
        if (pipe(fds) != 0)
            return;
        const pid_t self = getpid();
        child = fork();
        if (child == 0) {
            // Only what is safe in the child of a program with threads.
            close(fds[1]);
            char c = 0;
            if (read(fds[0], &c, 1) == 1) {
                kill(self, SIGSTOP);
                pTimes->stopped = Now();
                timespec left{static_cast<time_t>(pause.count() / 1000),
                              static_cast<long>(pause.count() % 1000) * 1000000};
                while (nanosleep(&left, &left) != 0) {
                }
                pTimes->continued = Now();
                kill(self, SIGCONT);
            }
            _exit(0);
        }
        close(fds[0]);
        if (child < 0)
            close(fds[1]);
        else
            iGo = fds[1];
    }
    ~ProgramStopper()
    {
        End();
        if (pTimes)
            munmap(pTimes, sizeof(Times));
    }
    ProgramStopper(const ProgramStopper&) = delete;
    ProgramStopper& operator=(const ProgramStopper&) = delete;

    bool Ready() const { return iGo >= 0; }

    void StopNow()
    {
        ASSERT_TRUE(Ready()) << "no stopper process";
        ASSERT_EQ(write(iGo, "s", 1), 1) << "the stopper's pipe";
        End();
    }
    // Once StopNow has returned: when the program stopped and went on.
    Clock::time_point Stopped() const { return At(pTimes->stopped); }
    Clock::time_point Continued() const { return At(pTimes->continued); }

private:
    struct Times {
        volatile long long stopped;   // nanoseconds on the steady clock
        volatile long long continued;
    };
    static long long Now()
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    }
    static Clock::time_point At(long long ns)
    {
        return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
    }
    void End()
    {
        if (iGo >= 0)
            close(iGo);
        iGo = -1;
        int status = 0;
        while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        child = -1;
    }

    Times* pTimes = nullptr;
    pid_t child = -1;
    int iGo = -1;
};

// A machine that runs none of the program's threads for a while does not
// use a trigger start's bound up: the bound is on the camera. The set-up's
// USB reset is held, and while it is, the whole program is stopped for
// 1.5 s, longer than the 1 s bound; the camera answers (the reset is let go)
// once the program runs again. The start does not give up (the library
// logs no give-up meanwhile), answers EKR_OK, and a trigger brings its
// frame. Video and a single exposure on trigger cameras of three skeletons.
//
// The time the reset waits outside the stop, before it and after it, counts
// toward the bound as it should, and this program's own threads take it (a
// busy machine may leave them waiting too). The header lets a start give up
// once the reset has waited 1 s outside such stops, of which the look across
// a stop may take 20 ms: a try whose start gave up after the reset waited
// that long outside the stop says nothing about the stop and is made again,
// up to five times. A give-up after less fails.
TEST_F(TriggerEndTest, ATriggerStartOutlastsAMachineThatRunsNothingForAWhile)
{
    constexpr auto kMayGiveUpOutsideTheStop = 1000ms - 20ms;
    for (const char* pszClass : {"CCameraS807MC_Pro", "CCameraS852MM_Pro", "CCameraS853MM_Pro"})
    for (bool bExposure : {false, true}) {
        SCOPED_TRACE(std::string(pszClass) + (bExposure ? " single exposure" : " video"));
        const int id = OpenInTriggerMode(pszClass);
        ASSERT_GE(id, 0);
        int iStart = -1;
        std::vector<long long> outsideMs;  // of each try that gave up
        for (int attempt = 0; attempt < 5 && iStart != EKR_OK; attempt++) {
            ProgramStopper stopper(1500ms);
            ASSERT_TRUE(stopper.Ready()) << "fork";
            bool bGaveUp = false;
            iStart = StartAgainstAHeldReset(id, bExposure, [&](LiveLog& log) {
                // The stop comes once the start's wait (it looks every
                // 10 ms) has seen the reset under way, so that the stop
                // falls inside the time it counts for the reset.
                std::this_thread::sleep_for(100ms);
                stopper.StopNow();
                // The start's wait, whose time ran out during the stop,
                // looks at the reset within these 200 ms: a start that
                // counted the stop gives up in them. The reset goes after.
                bGaveUp = log.WaitFor("the trigger capture did not become ready", 200);
                EXPECT_EQ(pSim->Held()[0].tLetGo, sim::TimePoint{}) << "the reset is held";
            });
            ASSERT_FALSE(HasFatalFailure());
            if (iStart == EKR_OK) {
                EXPECT_FALSE(bGaveUp) << "the start gave up on a reset the program could not have seen answered";
                break;
            }
            const sim::HeldRecord held = pSim->Held().at(0);
            const auto outside = (stopper.Stopped() - held.tHeld) + (held.tLetGo - stopper.Continued());
            outsideMs.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(outside).count());
            ASSERT_GE(outside, kMayGiveUpOutsideTheStop)
                << "the start gave up on a reset the program could not have seen answered: it waited "
                << outsideMs.back() << " ms outside the stop" << (bGaveUp ? " (give-up logged in the watch)" : "");
        }
        ASSERT_EQ(iStart, EKR_OK) << "the start gave up on a reset the program could not have seen answered, in five "
                                     "tries in which the reset waited "
                                  << ::testing::PrintToString(outsideMs) << " ms outside the stop";
        Trigger();
        if (bExposure) {
            EXPECT_EQ(WaitExposure(20000), EKR_EXP_SUCCESS);
            EXPECT_FALSE(ReadExposure().empty()) << "the trigger's image";
        } else {
            EXPECT_FALSE(ReadVideo(10000).empty()) << "the trigger's frame";
        }
        ASSERT_EQ(EKRStopVideoCapture(id), EKR_OK);
    }
}

// ---------------------------------------------------------------------------
// A stop inside an exposure timed in one pause
// ---------------------------------------------------------------------------

// The 807 MC Pro's long exposures of up to 1 s are timed by one pause of the
// capture thread between the rise and the fall of the FPGA's trigger signal;
// the thread logs the pause it computed. A stop that comes as the signal has
// risen ends the pause: the thread logs what was left of it (more than
// nothing, at most the pause), and the signal falls. A busy machine may
// hold the stop up until the pause has passed, leaving nothing to cut: the
// exposure is then tried again, up to five times.
TEST_F(CaptureEndTest, AStopEndsAnExposureTimedInOnePause)
{
    ASSERT_GE(OpenAt("CCameraS807MC_Pro", 1000000), 0);
    // The trigger signal's writes (FPGA register 0x0B, bit 0).
    auto signalWrites = [&] {
        std::vector<sim::RegisterWrite> out;
        for (const sim::RegisterWrite& w : pSim->RegisterWrites(sim::kReqWriteFpga))
            if (w.usReg == sim::kFpgaSensorIf)
                out.push_back(w);
        return out;
    };
    for (int attempt = 0; attempt < 5; attempt++) {
        SCOPED_TRACE(attempt);
        pSim->ClearLog();
        const std::string log = WithLog([&] {
            ASSERT_EQ(EKRStartVideoCapture(iId), EKR_OK);
            const auto limit = Clock::now() + 20s;
            while (Clock::now() < limit) {
                const std::vector<sim::RegisterWrite> w = signalWrites();
                if (!w.empty() && (w.back().usValue & 1))
                    break;
                std::this_thread::sleep_for(1ms);
            }
            ASSERT_EQ(EKRStopVideoCapture(iId), EKR_OK);
        });
        const size_t at = log.find("Long exp sleep:");
        ASSERT_NE(at, std::string::npos) << "the exposure is timed in one pause";
        const long long pauseUs = std::stoll(log.substr(at + std::strlen("Long exp sleep:")));
        ASSERT_GT(pauseUs, 0);
        const std::vector<sim::RegisterWrite> w = signalWrites();
        auto rise = std::find_if(w.begin(), w.end(), [](const sim::RegisterWrite& r) { return r.usValue & 1; });
        ASSERT_NE(rise, w.end()) << "the exposure began";
        auto fall = std::find_if(rise, w.end(), [](const sim::RegisterWrite& r) { return !(r.usValue & 1); });
        ASSERT_NE(fall, w.end()) << "the exposure ended";
        const size_t cut = log.find("Long exp sleep ended early:");
        if (cut != std::string::npos || attempt == 4) {
            ASSERT_NE(cut, std::string::npos) << "the stop ends the pause\n" << log;
            const long long leftUs = std::stoll(log.substr(cut + std::strlen("Long exp sleep ended early:")));
            EXPECT_GT(leftUs, 0);
            EXPECT_LE(leftUs, pauseUs) << "the stop may come before the pause has begun to pass";
            break;
        }
    }
}

// A change that pauses a long single exposure (here a size the camera
// refuses) cuts its wait short: the frame the thread reads after it (which
// empties the camera) holds less than the exposure asked for, and the
// exposure is taken again; no image is reported. Rows: the engine that
// times the exposure in a pause (its trigger signal has risen, FPGA register
// 0x0B bit 0) and the USB 2.0 engine that times it in steps with the
// sensor's clock stopped (request 0xAE), which reads the frame after a stop.
TEST_F(CaptureEndTest, AnExposureAChangeCutShortIsTakenAgain)
{
    struct Row {
        const char* pszClass;
        long lExposureUs;
        std::function<bool(sim::Camera&)> fnBegun;
    };
    const Row aRows[] = {
        {"CCameraS807MC_Pro", 2000000,
         [](sim::Camera& cam) {
             for (const sim::RegisterWrite& w : cam.RegisterWrites(sim::kReqWriteFpga))
                 if (w.usReg == sim::kFpgaSensorIf && (w.usValue & 1))
                     return true;
             return false;
         }},
        {"CCameraS856MM", 11000000, [](sim::Camera& cam) { return !cam.Requests(sim::kReqSensorClkStop).empty(); }},
    };
    std::vector<uint8_t> buf(static_cast<size_t>(kWidth) * kHeight);
    for (const Row& row : aRows) {
        SCOPED_TRACE(row.pszClass);
        ASSERT_GE(OpenAt(row.pszClass, row.lExposureUs), 0);
        pSim->ClearLog();
        ASSERT_EQ(EKRStartExposure(iId, EKR_FALSE), EKR_OK);
        ASSERT_TRUE(WaitFor([&] { return row.fnBegun(*pSim); }, 20000)) << "the exposure's wait began";
        EXPECT_EQ(EKRSetROIFormat(iId, INT_MAX, INT_MAX, 1, EKR_IMG_RAW8), EKR_ERROR_BAD_SIZE);
        EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE;
        ASSERT_EQ(EKRGetExpStatus(iId, &eState), EKR_OK);
        EXPECT_EQ(eState, EKR_EXP_WORKING) << "taken again";
        EXPECT_EQ(EKRGetDataAfterExp(iId, buf.data(), static_cast<long>(buf.size())), EKR_ERROR_NO_IMAGE);
        ASSERT_EQ(EKRStopExposure(iId), EKR_OK);
    }
}

} // namespace capture_end

#include "CallLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>

namespace random_calls {

namespace {

// A thread may be scheduled late after its call returns: a call that ends
// "by the time" another returns is given this much more before it counts as
// going on (only a call that waits on for another reason goes past it).
constexpr auto kEndMargin = std::chrono::milliseconds(2000);
// An exposure ends within twice its time plus this (the header: wait
// 2 x (the exposure or the frame time) + 1000 ms for the first frame; the
// small regions here take a few milliseconds on the link).
constexpr auto kExposureGrace = std::chrono::milliseconds(5000);
// A call that begins this long after a close began (or once it has
// returned) began after the close (the close's own thread may be scheduled
// late between the log's time and the call).
constexpr auto kCloseBeganMargin = std::chrono::milliseconds(1000);

// How long after a close began the calls it found under way have returned
// (the header, "Threads"): a call waiting for a lock answers at once, any
// other once its request under way has ended (0.5 s at most, a register's
// time-out) and the end of a capture it was stopping, up to about 1.1 s in
// a trigger mode; on a camera that has stopped answering the capture thread
// waits out its request under way and makes no further one once one has
// gone unanswered. With 2 s for a thread scheduled late.
std::chrono::milliseconds CloseBound(bool bSilent)
{
    return bSilent ? std::chrono::milliseconds(4000) : std::chrono::milliseconds(3000);
}

std::string Printf(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* pszFormat, ...)
{
    char sz[512];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(sz, sizeof sz, pszFormat, args);
    va_end(args);
    return sz;
}

bool Overlaps(const Entry& e, TimePoint a, TimePoint b)
{
    return e.tBegin <= b && e.tEnd >= a;
}

// Calls that may start, stop or change a capture, or change the camera.
bool ChangesCapture(const Entry& e)
{
    switch (e.eOp) {
    case Op::SoftTrigger:
    case Op::ReadVideo:
    case Op::ExpStatus:
    case Op::ReadExposure:
        return false;
    default:
        return true;
    }
}

// A call the camera refused: a call that answers an error changes nothing.
// (EKRSetROIFormat, EKRStartVideoCapture and EKRStartExposure answer
// EKR_ERROR_FAILED having stopped the capture: a trigger capture that does
// not become ready.)
bool Refused(const Entry& e)
{
    switch (e.iResult) {
    case EKR_OK:
    case EKR_ERROR_NOT_OPEN:
        return false;
    case EKR_ERROR_FAILED:
        return e.eOp != Op::SetFormat && e.eOp != Op::StartVideo && e.eOp != Op::StartExposure;
    default:
        return e.Returned();
    }
}

// A change after which a single exposure runs again, whole.
bool Restarts(const Entry& e)
{
    return (e.eOp == Op::SetFormat || e.eOp == Op::HardwareBin || e.eOp == Op::HighSpeed) && e.iResult == EKR_OK;
}

// A call or act that may end a single exposure without its image (or start a
// video, whose state is EKR_EXP_WORKING too): all that change a capture but
// the restarts, a single exposure's start (during one nothing new starts)
// and starts and mode changes refused.
bool MayEndExposure(const Entry& e)
{
    if (!ChangesCapture(e) || Restarts(e) || e.eOp == Op::StartExposure || Refused(e))
        return false;
    if ((e.eOp == Op::StartVideo || e.eOp == Op::SetMode) && e.iResult != EKR_OK)
        return false;
    return true;
}

bool IsStop(const Entry& e)
{
    return (e.eOp == Op::StopVideo || e.eOp == Op::StopExposure) && e.iResult == EKR_OK;
}

bool IsStart(const Entry& e)
{
    return (e.eOp == Op::StartVideo || e.eOp == Op::StartExposure) && e.iResult == EKR_OK;
}

// A set or initialisation after which the format may be another.
bool SetsFormat(const Entry& e)
{
    if (e.eOp == Op::Init)
        return e.iResult == EKR_OK;
    return e.eOp == Op::SetFormat && e.format.Valid() &&
           (e.iResult == EKR_OK || e.iResult == EKR_ERROR_FAILED || e.iResult == EKR_ERROR_NOT_OPEN);
}

// Whether the camera answered throughout [a, b].
bool Answered(const std::vector<Entry>& v, TimePoint a, TimePoint b)
{
    bool bSilent = false;
    TimePoint tSilent;
    for (const Entry& e : v) {
        if (e.eOp == Op::Silent && !bSilent) {
            bSilent = true;
            tSilent = e.tBegin;
        } else if (e.eOp == Op::Answering && bSilent) {
            bSilent = false;
            if (tSilent <= b && e.tBegin >= a)
                return false;
        }
    }
    return !(bSilent && tSilent <= b);
}

// The camera mode at t: of the last mode set (or open, which starts in free
// run) before it; -1 while one is under way.
int ModeAt(const std::vector<Entry>& v, TimePoint t)
{
    int iMode = EKR_CAM_MODE_FREE_RUN;
    for (const Entry& e : v) {
        if ((e.eOp != Op::SetMode && e.eOp != Op::Open) || e.iResult != EKR_OK || e.tBegin > t)
            continue;
        if (e.tEnd > t)
            return -1;
        iMode = e.eOp == Op::Open ? EKR_CAM_MODE_FREE_RUN : static_cast<int>(e.lValue);
    }
    return iMode;
}

// The format set last before t (the round sets one before its threads run).
Format FormatAt(const std::vector<Entry>& v, TimePoint t)
{
    Format f;
    for (const Entry& e : v)
        if (SetsFormat(e) && e.tEnd <= t)
            f = e.format;
    return f;
}

// The EKR_HARDWARE_BIN value set last before t (the round sets 0 before its
// threads run where the camera has the control; a reopened camera keeps its
// settings).
long HardwareBinAt(const std::vector<Entry>& v, TimePoint t)
{
    long l = 0;
    for (const Entry& e : v)
        if (e.eOp == Op::HardwareBin && e.iResult == EKR_OK && e.tEnd <= t)
            l = e.lValue;
    return l;
}

// Whether any entry other than `self` overlapping [a, b] passes the test.
bool AnyDuring(const std::vector<Entry>& v, TimePoint a, TimePoint b, const Entry* self,
               const std::function<bool(const Entry&)>& test)
{
    for (const Entry& e : v)
        if (&e != self && Overlaps(e, a, b) && test(e))
            return true;
    return false;
}

// When the last call before t that may have ended a single exposure ended,
// or the last poll that saw none working (a start under way then may have
// waited for that call).
TimePoint NoExposureSince(const std::vector<Entry>& v, TimePoint t)
{
    TimePoint tNone;
    for (const Entry& e : v)
        if (e.tEnd < t && (MayEndExposure(e) || (e.eOp == Op::ExpStatus && e.iResult == EKR_OK &&
                                                 e.eState != EKR_EXP_WORKING)))
            tNone = std::max(tNone, e.tEnd);
    return tNone;
}

// The start of the single exposure that runs at t: the first
// EKRStartExposure (EKR_OK) since no exposure ran (during one, a start starts
// nothing new); null when none came since.
const Entry* ExposureStart(const std::vector<Entry>& v, TimePoint t)
{
    const TimePoint tNone = NoExposureSince(v, t);
    for (const Entry& e : v)
        if (e.eOp == Op::StartExposure && e.iResult == EKR_OK && e.tEnd >= tNone && e.tEnd < t)
            return &e;
    return nullptr;
}

// Whether a capture that a start of kind eStart began may still run during
// [a, b]: a start that answered EKR_OK (or had not returned) began before b,
// and no stop or close began after it returned and ended before a. A single
// exposure whose image has not been read is taken again by a change of
// format (or a restarting control) even after a stop: a stop ends it only
// where no such change began after the stop began and before b. A start that
// a stop came before (EKR_ERROR_FAILED) leaves its capture to that stop,
// which ends it by the time it returns.
bool MayRun(const std::vector<Entry>& v, Op eStart, const Entry& self, TimePoint a, TimePoint b)
{
    for (const Entry& x : v) {
        if (&x == &self || x.eOp != eStart || x.tBegin >= b)
            continue;
        const bool bStoppedWhileStarting =
            x.iResult == EKR_ERROR_FAILED && AnyDuring(v, x.tBegin, x.tEnd, &x, [&](const Entry& s) {
                return (IsStop(s) || s.eOp == Op::Close) && s.tEnd >= a;
            });
        if (x.Returned() && x.iResult != EKR_OK && !bStoppedWhileStarting)
            continue;
        const bool bEnded = std::any_of(v.begin(), v.end(), [&](const Entry& s) {
            if (!(IsStop(s) || s.eOp == Op::Close) || !x.Returned() || s.tBegin <= x.tEnd || s.tEnd >= a)
                return false;
            return s.eOp == Op::Close || eStart != Op::StartExposure ||
                   !std::any_of(v.begin(), v.end(), [&](const Entry& r) {
                       return Restarts(r) && r.tEnd > s.tBegin && r.tBegin < b;
                   });
        });
        if (!bEnded)
            return true;
    }
    return false;
}

// Whether video surely ran throughout the call e: a video start had answered
// EKR_OK before e began, the camera answered since, and nothing that may
// stop or pause a capture (a stop, a close or open, an initialisation, a
// format or mode set, a restarting control, a start that failed) overlaps
// the time from that start to e's end.
bool VideoRuns(const std::vector<Entry>& v, const Entry& e)
{
    for (const Entry& x : v) {
        if (x.eOp != Op::StartVideo || x.iResult != EKR_OK || !x.Returned() || x.tEnd >= e.tBegin ||
            !Answered(v, x.tBegin, e.tEnd))
            continue;
        const bool bDisturbed = AnyDuring(v, x.tBegin, e.tEnd, &e, [&](const Entry& y) {
            if (&y == &x)
                return false;
            switch (y.eOp) {
            case Op::StopVideo:
            case Op::StopExposure:
            case Op::Close:
            case Op::Open:
            case Op::Init:
            case Op::SetFormat:
            case Op::HardwareBin:
            case Op::HighSpeed:
            case Op::SetMode:
                return true;
            case Op::StartVideo:
            case Op::StartExposure:
                return !y.Returned() || (y.iResult != EKR_OK && y.iResult != EKR_ERROR_VIDEO_RUNNING);
            default:
                return false;
            }
        });
        if (!bDisturbed)
            return true;
    }
    return false;
}

class Checker {
public:
    Checker(const std::vector<Entry>& entries, const RoundFacts& f) : v(entries), facts(f), tZero(StartOf(entries)) {}

    std::vector<Fault> Run()
    {
        for (size_t i = 0; i < v.size(); i++) {
            const Entry& e = v[i];
            if (e.eOp == Op::Close)
                CloseEndsCalls(e);
            if (IsStop(e))
                ReadsEndBy(e, "the stop", "[stop]");
            if (SetsFormat(e) && e.eOp == Op::SetFormat && !(FormatAt(v, e.tBegin) == e.format))
                ReadsEndBy(e, "the set of another format", "[format]");
            if (e.IsRead())
                ImageRules(e);
            if (e.eOp == Op::ExpStatus && e.iResult == EKR_OK)
                StateRules(i);
            if (e.Returned() && e.eOp != Op::Silent && e.eOp != Op::Answering)
                ResultRules(e);
            if ((e.eOp == Op::SetFormat && !e.format.Valid()) || e.eOp == Op::HardwareBin || e.eOp == Op::HighSpeed)
                RefusedChangesNothing(e);
        }
        return vFaults;
    }

private:
    static TimePoint StartOf(const std::vector<Entry>& v) { return v.empty() ? TimePoint() : v.front().tBegin; }
    double Ms(TimePoint t) const { return std::chrono::duration<double, std::milli>(t - tZero).count(); }
    std::string At(const Entry& e) const { return OpName(e.eOp) + Printf(" at %+.1f ms", Ms(e.tBegin)); }
    void Add(const char* pszKind, const std::string& strText) { vFaults.push_back({pszKind, strText}); }

    // A close ends every call under way, counted from its start: a read's
    // wait at once, any other call once its request under way and the end of
    // a capture it was stopping are over (CloseBound); and from its start on
    // a call that begins answers EKR_ERROR_NOT_OPEN until the camera is
    // opened again.
    void CloseEndsCalls(const Entry& c)
    {
        TimePoint tReopen = kUnderWay;
        for (const Entry& e : v)
            if (e.eOp == Op::Open && e.tBegin > c.tBegin) {
                tReopen = e.tBegin;
                break;
            }
        const TimePoint tBegun = std::min(c.tEnd, c.tBegin + kCloseBeganMargin);
        const bool bSilent = !Answered(v, c.tBegin, c.tEnd);
        for (const Entry& e : v) {
            if (&e == &c || e.eOp == Op::Silent || e.eOp == Op::Answering || e.eOp == Op::Open)
                continue;
            if (e.eOp == Op::Close)
                continue; // one close of a camera at a time, each its own time (see CloseTimes)
            const auto bound = e.IsRead() ? kEndMargin : CloseBound(bSilent);
            if (e.tBegin < tBegun && e.tEnd > c.tBegin + bound) {
                Add("[close]", At(e) + " under way when the close " + At(c) + " began" +
                                   (e.Returned() ? Printf(", returned %.1f ms after the close began", Ms(e.tEnd) - Ms(c.tBegin))
                                                 : std::string(", had not returned by the end of the round")) +
                                   Printf(" (bound %.0f ms%s; the close returned after %.1f ms)",
                                          std::chrono::duration<double, std::milli>(bound).count(),
                                          bSilent ? ", the camera silent" : "", Ms(c.tEnd) - Ms(c.tBegin)));
            }
            if (e.tBegin > tBegun && e.tBegin < tReopen && e.eOp != Op::Close && e.iResult != EKR_ERROR_NOT_OPEN)
                Add("[closed]", At(e) + " answered " + ResultName(e.iResult) + " on the camera the close " + At(c) +
                                    " had begun to close");
        }
    }

    // Whether a close overlaps the call or came before it, with no open
    // since: EKR_ERROR_NOT_OPEN is its answer then, and only then.
    bool Closing(const Entry& e) const
    {
        for (const Entry& c : v) {
            if (c.eOp != Op::Close || &c == &e || c.tBegin > e.tEnd)
                continue;
            const bool bOpenedSince = AnyDuring(v, c.tBegin, e.tBegin, nullptr, [&](const Entry& o) {
                return o.eOp == Op::Open && o.iResult == EKR_OK && o.tBegin >= c.tBegin && o.tEnd <= e.tBegin;
            });
            if (!bOpenedSince)
                return true;
        }
        return false;
    }

    // Whether a trigger camera mode may have been set during the call.
    bool TriggerModeDuring(const Entry& e) const
    {
        if (ModeAt(v, e.tBegin) != EKR_CAM_MODE_FREE_RUN)
            return true;
        return AnyDuring(v, e.tBegin, e.tEnd, &e, [](const Entry& x) {
            return x.eOp == Op::SetMode && x.iResult == EKR_OK && x.lValue != EKR_CAM_MODE_FREE_RUN;
        });
    }

    // Each call answers what the header allows it: EKR_ERROR_NOT_OPEN only
    // once a close has begun; EKR_ERROR_FAILED from a start only where the
    // camera is silent or, in a trigger mode, a stop ended its wait for the
    // set-up, from a format set only where the camera is silent (a stop
    // during it holds: the change is made, EKR_OK), from the other calls
    // that talk to the camera only while it is silent (but the two controls
    // that may refuse a value); a size every camera refuses
    // EKR_ERROR_BAD_SIZE, any other never; the stops, the close, the state
    // and the open EKR_OK. EKR_ERROR_EXPOSURE_RUNNING, EKR_ERROR_VIDEO_RUNNING
    // and EKR_ERROR_CAPTURE_RUNNING only where such a capture may run (a
    // start of it not ended by a stop or a close before the call); while
    // video surely runs, a video start EKR_OK, an exposure start
    // EKR_ERROR_VIDEO_RUNNING and a mode set EKR_ERROR_CAPTURE_RUNNING,
    // whatever the mode.
    void ResultRules(const Entry& e)
    {
        const int r = e.iResult;
        if (r == EKR_ERROR_NOT_OPEN) {
            if (!Closing(e) && e.eOp != Op::Close && e.eOp != Op::Open)
                Add("[result]", At(e) + " answered EKR_ERROR_NOT_OPEN, the camera open and no close under way");
            return;
        }
        const bool bSilent = !Answered(v, e.tBegin, e.tEnd);
        const bool bStartMayFail =
            bSilent || (TriggerModeDuring(e) && AnyDuring(v, e.tBegin, e.tEnd, &e, IsStop));
        const bool bVideoMayRun = MayRun(v, Op::StartVideo, e, e.tBegin, e.tEnd);
        const bool bExposureMayRun = MayRun(v, Op::StartExposure, e, e.tBegin, e.tEnd);
        const bool bVideoRuns = VideoRuns(v, e);
        bool bAllowed = r == EKR_OK;
        switch (e.eOp) {
        case Op::StartVideo:
            // EKR_OK also when capture runs already.
            bAllowed = bAllowed || (!bVideoRuns && ((r == EKR_ERROR_EXPOSURE_RUNNING && bExposureMayRun) ||
                                                    (r == EKR_ERROR_FAILED && bStartMayFail)));
            break;
        case Op::StartExposure:
            bAllowed = bVideoRuns ? r == EKR_ERROR_VIDEO_RUNNING
                                  : bAllowed || (r == EKR_ERROR_VIDEO_RUNNING && bVideoMayRun) ||
                                        (r == EKR_ERROR_FAILED && bStartMayFail);
            break;
        case Op::SetFormat:
            bAllowed = e.format.Valid() ? bAllowed || (r == EKR_ERROR_FAILED && bSilent) : r == EKR_ERROR_BAD_SIZE;
            break;
        case Op::HardwareBin:
        case Op::HighSpeed:
            bAllowed = bAllowed || r == EKR_ERROR_FAILED;
            break;
        case Op::SetMode: {
            // EKR_ERROR_CAPTURE_RUNNING while a capture runs, checked first.
            const bool bRunning = r == EKR_ERROR_CAPTURE_RUNNING && (bVideoMayRun || bExposureMayRun);
            if (bVideoRuns)
                bAllowed = r == EKR_ERROR_CAPTURE_RUNNING;
            else if (e.lValue >= 0 && e.lValue <= 6)
                bAllowed = bAllowed || bRunning || (r == EKR_ERROR_FAILED && bSilent);
            else
                bAllowed = r == EKR_ERROR_BAD_MODE || bRunning;
            break;
        }
        case Op::Open:
            bAllowed = bAllowed || ((r == EKR_ERROR_OPEN_FAILED || r == EKR_ERROR_FAILED) && bSilent);
            break;
        case Op::SetExposure:
        case Op::SoftTrigger:
        case Op::Init:
            bAllowed = bAllowed || (r == EKR_ERROR_FAILED && bSilent);
            break;
        case Op::ReadVideo:
        case Op::ReadExposure:
            bAllowed = bAllowed || r == EKR_ERROR_NO_IMAGE || r == EKR_ERROR_SMALL_BUFFER; // the buffer: ImageRules
            break;
        default:
            break;
        }
        if (!bAllowed)
            Add("[result]", At(e) + (e.eOp == Op::SetFormat ? " " + e.format.Text() : std::string()) +
                                (e.eOp == Op::SetMode ? Printf(" %ld", e.lValue) : std::string()) + " answered " +
                                ResultName(r) + (bSilent ? " (the camera silent)" : "") +
                                (TriggerModeDuring(e) ? " (a trigger mode)" : ""));
    }

    // A call that answers an error changes nothing: a refused size, and a
    // switch of EKR_HARDWARE_BIN or EKR_HIGH_SPEED_MODE the camera refuses
    // (EKR_ERROR_FAILED), stop no stream that ran when they began (where no
    // other call that changes capture overlaps them and the camera answered
    // throughout; a stream runs once the capture's set-up has started it).
    void RefusedChangesNothing(const Entry& e)
    {
        if (e.iResult == EKR_OK || e.iResult == EKR_ERROR_NOT_OPEN || !e.bStreaming || e.szStreamStops == 0 ||
            !Answered(v, e.tBegin, e.tEnd) || AnyDuring(v, e.tBegin, e.tEnd, &e, ChangesCapture))
            return;
        Add("[refused]", At(e) + (e.eOp == Op::SetFormat ? " " + e.format.Text() : Printf(" %ld", e.lValue)) +
                             " answered " + ResultName(e.iResult) + ", but stopped the camera's stream" +
                             Printf(" (%zu stream stops during it)", e.szStreamStops));
    }

    // A read waiting when a stop (or a set of another format) began has
    // returned by the time that call returns.
    void ReadsEndBy(const Entry& s, const char* pszWhat, const char* pszKind)
    {
        for (const Entry& r : v) {
            if (r.eOp != Op::ReadVideo || r.tBegin >= s.tBegin || r.tEnd <= s.tEnd + kEndMargin)
                continue;
            Add(pszKind, At(r) + Printf(" (wait %ld ms), waiting when ", r.lValue) + pszWhat + " " + At(s) +
                             (r.Returned() ? Printf(" began, returned %.1f ms after it", Ms(r.tEnd) - Ms(s.tEnd))
                                           : std::string(" began, had not returned by the end of the round")));
        }
    }

    void ImageRules(const Entry& r)
    {
        const std::vector<Format> vFormats = FormatsDuring(v, r.tBegin, r.tEnd);
        std::string strFormats;
        for (const Format& f : vFormats)
            strFormats += (strFormats.empty() ? "" : " or ") + f.Text();
        if (r.iResult == EKR_ERROR_SMALL_BUFFER &&
            std::all_of(vFormats.begin(), vFormats.end(), [&](const Format& f) { return f.Bytes() <= r.lBufferBytes; }))
            Add("[buffer]", At(r) + Printf(" refused a buffer of %ld bytes for ", r.lBufferBytes) + strFormats);
        if (r.iResult != EKR_OK)
            return;
        if (r.bWrotePast)
            Add("[buffer]", At(r) + " wrote past the image it gave into the rest of the buffer");
        if (!r.bFrame && !r.bOtherFormat) {
            Add("[image]", At(r) + " answered EKR_OK, but its buffer holds no frame of the simulated camera" +
                               " (in " + strFormats + " or any other format of the round)");
            return;
        }
        if (r.bFrame || r.bOtherFormat) {
            const auto key = std::make_pair(r.usCounter, r.tFrameStarted);
            const auto [it, bNew] = mDelivered.emplace(key, &r);
            if (!bNew)
                Add("[twice]", At(r) + Printf(" got frame %u, sent at %+.1f ms, which ", r.usCounter,
                                              Ms(r.tFrameStarted)) +
                                   At(*it->second) + " had got already");
        }
        if (!r.bFrame) {
            Add("[image]", At(r) + " got an image that is no frame of the simulated camera in " + strFormats +
                               (r.bOtherFormat ? Printf(": frame %u sent at %+.1f ms in ", r.usCounter,
                                                        Ms(r.tFrameStarted)) +
                                                     r.frameFormat.Text()
                                               : std::string()));
            return;
        }
        // No frame of a format the image no longer has (reported for the
        // last such set only).
        for (auto it = v.rbegin(); it != v.rend(); ++it) {
            const Entry& s = *it;
            if (s.eOp == Op::SetFormat && SetsFormat(s) && s.tEnd <= r.tBegin && r.tFrameStarted < s.tBegin &&
                !(FormatAt(v, s.tBegin) == s.format)) {
                Add("[old format]", At(r) + Printf(" got frame %u, sent at %+.1f ms, before ", r.usCounter,
                                                   Ms(r.tFrameStarted)) +
                                        At(s) + " set " + s.format.Text());
                break;
            }
        }
        // No frame of a capture a stop or a close ended: after a close, after
        // a stop followed by a new capture, and for video after a stop of a
        // capture in free run (a trigger capture leaves its frames until the
        // next capture starts).
        // (Reported for the last such stop or close only.)
        for (auto it = v.rbegin(); it != v.rend(); ++it) {
            const Entry& s = *it;
            if (!(IsStop(s) || s.eOp == Op::Close) || s.tEnd > r.tBegin || r.tFrameStarted >= s.tBegin)
                continue;
            const bool bStartedAfter = AnyDuring(v, s.tEnd, r.tBegin, nullptr, [&](const Entry& x) {
                return IsStart(x) && x.tBegin > s.tEnd && x.tEnd < r.tBegin;
            });
            if (s.eOp == Op::Close || bStartedAfter || (r.eOp == Op::ReadVideo && FreeRunCaptureBefore(s.tBegin))) {
                Add("[old capture]", At(r) + Printf(" got frame %u, sent at %+.1f ms, before ", r.usCounter,
                                                    Ms(r.tFrameStarted)) +
                                         At(s) + (bStartedAfter ? ", and a capture started since" : ""));
                break;
            }
        }
    }

    // Whether the last capture started before t ran in free run (or none did).
    bool FreeRunCaptureBefore(TimePoint t) const
    {
        const Entry* pX = nullptr;
        for (const Entry& e : v)
            if (IsStart(e) && e.tEnd < t)
                pX = &e;
        return !pX || ModeAt(v, pX->tBegin) == EKR_CAM_MODE_FREE_RUN;
    }

    // The changes that restarted the exposure the poll p sees, for the
    // reader of a fault.
    std::string RestartsBefore(const Entry& p) const
    {
        // The exposure's start, else the last start (a call or a poll may
        // have come after its image).
        const Entry* pX = ExposureStart(v, p.tBegin);
        if (!pX)
            for (const Entry& e : v)
                if (e.eOp == Op::StartExposure && e.iResult == EKR_OK && e.tEnd < p.tBegin)
                    pX = &e;
        std::string s;
        for (const Entry& e : v)
            if (pX && Restarts(e) && Overlaps(e, pX->tBegin, p.tBegin))
                s += (s.empty() ? "; since its start: " : ", ") + At(e) +
                     (e.eOp == Op::SetFormat ? " " + e.format.Text() : Printf(" %ld", e.lValue));
        return s;
    }

    // A call after which an image that had come may be gone (see StateRules).
    bool TakesImage(const Entry& e) const
    {
        if (e.eOp == Op::Close || e.eOp == Op::Open || e.eOp == Op::Init || IsStop(e) || IsStart(e))
            return true;
        // A start drops the image before it may fail to become ready for a
        // trigger, or be cut short by a close.
        if ((e.eOp == Op::StartVideo || e.eOp == Op::StartExposure) &&
            (e.iResult == EKR_ERROR_FAILED || e.iResult == EKR_ERROR_NOT_OPEN))
            return true;
        if (e.eOp == Op::ReadExposure)
            return e.iResult == EKR_OK;
        // EKR_HARDWARE_BIN only where it changes what the sensor bins: a
        // switch at bin 2 or more.
        if (e.eOp == Op::HardwareBin)
            return e.iResult == EKR_OK && FormatAt(v, e.tBegin).iBin > 1 && HardwareBinAt(v, e.tBegin) != e.lValue;
        return e.eOp == Op::SetFormat && SetsFormat(e) && !(FormatAt(v, e.tBegin) == e.format);
    }

    // The calls that overlap [p, r] other than the two, for the reader.
    std::string CallsBetween(const Entry& p, const Entry& r) const
    {
        std::string s;
        for (const Entry& e : v)
            if (&e != &p && &e != &r && Overlaps(e, p.tBegin, r.tEnd) && e.eOp != Op::ReadVideo &&
                e.eOp != Op::ExpStatus)
                s += (s.empty() ? " (meanwhile " : ", ") + At(e) +
                     (e.eOp == Op::SetFormat ? " " + e.format.Text() : std::string()) +
                     (e.Returned() ? " -> " + ResultName(e.iResult) : std::string());
        return s.empty() ? " (no other call between)" : s + ")";
    }

    void StateRules(size_t i)
    {
        const Entry& p = v[i];
        if (p.eState == EKR_EXP_SUCCESS) {
            // EKR_EXP_SUCCESS: the next EKRGetDataAfterExp with a buffer of the
            // current format gets the image, unless meanwhile a stop, a close,
            // a new capture, a set of another format (or of EKR_HARDWARE_BIN,
            // where it changes what the sensor bins) or another read took it.
            // A refused call, a same-format set and EKR_HIGH_SPEED_MODE leave
            // it.
            const Entry* pRead = nullptr;
            for (size_t k = i + 1; k < v.size() && !pRead; k++)
                if (v[k].iThread == p.iThread)
                    pRead = &v[k];
            if (pRead && pRead->eOp == Op::ReadExposure && pRead->Returned() && pRead->iResult != EKR_OK &&
                pRead->iResult != EKR_ERROR_NOT_OPEN &&
                !AnyDuring(v, p.tBegin, pRead->tEnd, pRead, [&](const Entry& e) { return TakesImage(e); }))
                Add("[success]", At(p) + " answered EKR_EXP_SUCCESS, then " + At(*pRead) + " answered " +
                                     ResultName(pRead->iResult) + CallsBetween(p, *pRead) + RestartsBefore(p));
        }
        if (p.eState == EKR_EXP_FAILED) {
            // An exposure fails only when something ends it.
            const Entry* pX = ExposureStart(v, p.tBegin);
            if (pX && Answered(v, pX->tBegin, p.tEnd) && !AnyDuring(v, pX->tBegin, p.tEnd, pX, MayEndExposure))
                Add("[failed]", At(p) + " answered EKR_EXP_FAILED for the exposure of " + At(*pX) +
                                    ", with no stop, close or failed change since" + RestartsBefore(p));
        }
        if (p.eState == EKR_EXP_WORKING) {
            // Once for each exposure: the first poll past its time.
            const TimePoint tDeadline = ExposureDeadline(v, facts, p.tBegin);
            if (p.tBegin > tDeadline && tDeadline != tWorkingReported) {
                tWorkingReported = tDeadline;
                Add("[working]", At(p) + Printf(" answered EKR_EXP_WORKING, past %+.1f ms, when the exposure "
                                                "(%ld us) should have ended",
                                                Ms(tDeadline), facts.lExposureUs) +
                                             RestartsBefore(p));
            }
        }
    }

    const std::vector<Entry>& v;
    const RoundFacts& facts;
    const TimePoint tZero;
    TimePoint tWorkingReported;
    std::map<std::pair<uint16_t, TimePoint>, const Entry*> mDelivered; // the frames reads got
    std::vector<Fault> vFaults;
};

} // namespace

std::string Format::Text() const
{
    static const char* const kTypes[] = {"RAW8", "RGB24", "RAW16", "Y8"};
    return Printf("%dx%d bin %d %s", iWidth, iHeight, iBin, eType >= 0 && eType <= 3 ? kTypes[eType] : "?");
}

std::string OpName(Op eOp)
{
    switch (eOp) {
    case Op::StartVideo: return "EKRStartVideoCapture";
    case Op::StopVideo: return "EKRStopVideoCapture";
    case Op::StartExposure: return "EKRStartExposure";
    case Op::StopExposure: return "EKRStopExposure";
    case Op::SetFormat: return "EKRSetROIFormat";
    case Op::HardwareBin: return "EKRSetControlValue(EKR_HARDWARE_BIN)";
    case Op::HighSpeed: return "EKRSetControlValue(EKR_HIGH_SPEED_MODE)";
    case Op::SetExposure: return "EKRSetControlValue(EKR_EXPOSURE)";
    case Op::SetMode: return "EKRSetCameraMode";
    case Op::SoftTrigger: return "EKRSendSoftTrigger";
    case Op::ReadVideo: return "EKRGetVideoData";
    case Op::ExpStatus: return "EKRGetExpStatus";
    case Op::ReadExposure: return "EKRGetDataAfterExp";
    case Op::Close: return "EKRCloseCamera";
    case Op::Open: return "EKROpenCamera";
    case Op::Init: return "EKRInitCamera";
    case Op::Silent: return "(the camera stops answering)";
    case Op::Answering: return "(the camera answers again)";
    }
    return "?";
}

std::string ResultName(int iResult)
{
    static const char* const kNames[] = {"EKR_OK", "EKR_ERROR_BAD_INDEX", "EKR_ERROR_BAD_ID", "EKR_ERROR_BAD_CONTROL",
                                         "EKR_ERROR_NOT_OPEN", "EKR_ERROR_OPEN_FAILED", "EKR_ERROR_BAD_PATH",
                                         "EKR_ERROR_BAD_FILE_FORMAT", "EKR_ERROR_BAD_SIZE",
                                         "EKR_ERROR_BAD_IMAGE_TYPE", "EKR_ERROR_BAD_START_POS",
                                         "EKR_ERROR_NO_IMAGE", "EKR_ERROR_CAPTURE_RUNNING",
                                         "EKR_ERROR_SMALL_BUFFER", "EKR_ERROR_VIDEO_RUNNING",
                                         "EKR_ERROR_EXPOSURE_RUNNING", "EKR_ERROR_FAILED", "EKR_ERROR_BAD_MODE"};
    return iResult >= 0 && iResult < static_cast<int>(sizeof kNames / sizeof kNames[0]) ? kNames[iResult]
                                                                                       : std::to_string(iResult);
}

std::string StateName(EKR_EXPOSURE_STATE eState)
{
    static const char* const kNames[] = {"EKR_EXP_IDLE", "EKR_EXP_WORKING", "EKR_EXP_SUCCESS", "EKR_EXP_FAILED"};
    return eState >= 0 && eState <= 3 ? kNames[eState] : std::to_string(eState);
}

size_t CallLog::Begin(int iThread, Op eOp, long lValue, Format format)
{
    Entry e;
    e.iThread = iThread;
    e.eOp = eOp;
    e.lValue = lValue;
    e.format = format;
    std::lock_guard<std::mutex> lock(mtx);
    e.tBegin = Clock::now();
    if (eOp == Op::Silent || eOp == Op::Answering)
        e.tEnd = e.tBegin;
    vEntries.push_back(e);
    if (eOp == Op::SetFormat || eOp == Op::Init)
        vFormatSets.push_back(vEntries.size() - 1);
    return vEntries.size() - 1;
}

void CallLog::End(size_t at, int iResult)
{
    const TimePoint t = Clock::now();
    std::lock_guard<std::mutex> lock(mtx);
    vEntries[at].tEnd = t;
    vEntries[at].iResult = iResult;
}

std::vector<Entry> CallLog::Entries() const
{
    std::lock_guard<std::mutex> lock(mtx);
    return vEntries;
}

Entry CallLog::At(size_t at) const
{
    std::lock_guard<std::mutex> lock(mtx);
    return vEntries[at];
}

std::vector<Format> CallLog::FormatsOfRead(size_t at) const
{
    std::lock_guard<std::mutex> lock(mtx);
    std::vector<Entry> vSets;
    for (size_t k : vFormatSets)
        vSets.push_back(vEntries[k]);
    return FormatsDuring(vSets, vEntries[at].tBegin, vEntries[at].tEnd);
}

double CallLog::Ms(TimePoint t) const
{
    return std::chrono::duration<double, std::milli>(t - tRoundStart).count();
}

std::string CallLog::Text(const std::vector<std::string>& vThreadNames) const
{
    std::string s;
    for (const Entry& e : Entries()) {
        s += Printf("  %+9.1f %9s  %-8s ", Ms(e.tBegin),
                    e.Returned() ? Printf("%+.1f", Ms(e.tEnd)).c_str() : "(under way)",
                    vThreadNames[e.iThread].c_str());
        std::string strCall = OpName(e.eOp);
        switch (e.eOp) {
        case Op::SetFormat:
        case Op::Init:
            strCall += "(" + e.format.Text() + ")";
            break;
        case Op::HardwareBin:
        case Op::HighSpeed:
        case Op::SetExposure:
        case Op::SetMode:
            strCall += Printf(" %ld", e.lValue);
            break;
        case Op::ReadVideo:
            strCall += Printf("(wait %ld ms)", e.lValue);
            break;
        case Op::Silent:
            strCall = e.lValue ? "(the camera stops answering at its next USB reset)" : strCall;
            break;
        default:
            break;
        }
        s += strCall;
        if (e.Returned() && e.eOp != Op::Silent && e.eOp != Op::Answering)
            s += " -> " + ResultName(e.iResult);
        if (e.eOp == Op::ExpStatus && e.iResult == EKR_OK)
            s += " " + StateName(e.eState);
        if (e.IsRead() && e.iResult == EKR_OK)
            s += e.bFrame || e.bOtherFormat
                     ? Printf(": frame %u (%s) sent at %+.1f%s", e.usCounter, e.frameFormat.Text().c_str(),
                              Ms(e.tFrameStarted), e.bFrame ? "" : ", in none of the formats it could be in")
                     : std::string(": no frame of the formats it could be in");
        s += "\n";
    }
    return s;
}

std::vector<Format> FormatsDuring(const std::vector<Entry>& v, TimePoint tBegin, TimePoint tEnd)
{
    std::vector<Format> vFormats = {FormatAt(v, tBegin)};
    for (const Entry& e : v)
        if (SetsFormat(e) && Overlaps(e, tBegin, tEnd) && e.tEnd > tBegin &&
            std::find(vFormats.begin(), vFormats.end(), e.format) == vFormats.end())
            vFormats.push_back(e.format);
    return vFormats;
}

namespace {
// The time by which the single exposure that the start x began must have
// ended, seen from t; kNoDeadline when the log does not tell.
constexpr TimePoint kNoDeadline = TimePoint::max();
TimePoint DeadlineFrom(const std::vector<Entry>& v, const RoundFacts& facts, const Entry& x, TimePoint t)
{
    if (!x.Returned() || x.tEnd >= t || !Answered(v, x.tBegin, t) || AnyDuring(v, x.tBegin, t, &x, MayEndExposure))
        return kNoDeadline;
    const int iMode = ModeAt(v, x.tBegin);
    // A restart starts the exposure again: its whole time from there.
    TimePoint tFrom = x.tEnd;
    for (const Entry& e : v)
        if (Restarts(e) && Overlaps(e, x.tBegin, t))
            tFrom = std::max(tFrom, e.tEnd);
    if (tFrom == kUnderWay || iMode < 0)
        return kNoDeadline;
    const auto exposure = std::chrono::microseconds(facts.lExposureUs);
    if (iMode == EKR_CAM_MODE_FREE_RUN)
        return tFrom + 2 * exposure + kExposureGrace;
    // In a trigger mode the first trigger sent once the start (or restart)
    // had returned brings the frame.
    for (const Entry& e : v)
        if (e.eOp == Op::SoftTrigger && e.iResult == EKR_OK && e.tBegin > tFrom && e.tEnd < t)
            return e.tEnd + exposure + kExposureGrace;
    return kNoDeadline;
}
} // namespace

// Any start since ExposureStart's may have begun the exposure that runs at t:
// the one before may have ended unseen (a trigger's frame comes at once), and
// a start under way at t (whatever it answers) shows its own exposure
// working. Only a poll past the deadlines of them all sees an exposure that
// should have ended.
TimePoint ExposureDeadline(const std::vector<Entry>& v, const RoundFacts& facts, TimePoint t)
{
    const Entry* pFirst = ExposureStart(v, t);
    if (!pFirst)
        return kNoDeadline;
    const TimePoint tNone = NoExposureSince(v, t);
    TimePoint tLatest = DeadlineFrom(v, facts, *pFirst, t);
    for (const Entry& e : v) {
        if (e.eOp != Op::StartExposure || &e == pFirst || e.tBegin >= t)
            continue;
        if (!e.Returned() || e.tEnd >= t)
            return kNoDeadline;
        if (e.iResult == EKR_OK && e.tEnd >= tNone)
            tLatest = std::max(tLatest, DeadlineFrom(v, facts, e, t));
    }
    return tLatest;
}

CloseFigures CloseTimes(const std::vector<Entry>& v)
{
    CloseFigures f;
    const auto ms = [](TimePoint a, TimePoint b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    for (const Entry& c : v) {
        if (c.eOp != Op::Close || !c.Returned())
            continue;
        const bool bSilent = !Answered(v, c.tBegin, c.tEnd);
        double& dClose = bSilent ? f.dSilentClose : f.dClose;
        double& dCalls = bSilent ? f.dSilentCallsEnded : f.dCallsEnded;
        dClose = std::max(dClose, ms(c.tBegin, c.tEnd));
        for (const Entry& e : v)
            if (&e != &c && e.Returned() && !e.IsRead() && e.eOp != Op::Silent && e.eOp != Op::Answering &&
                e.tBegin < c.tBegin && e.tEnd > c.tBegin)
                dCalls = std::max(dCalls, ms(c.tBegin, e.tEnd));
    }
    return f;
}

std::vector<Fault> CheckRound(const std::vector<Entry>& v, const RoundFacts& facts)
{
    return Checker(v, facts).Run();
}

} // namespace random_calls

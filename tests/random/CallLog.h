// The record of one round of the random test: every call the round's threads
// made, with its arguments, result and times, what a read got and what the
// simulated camera was made to do; and the rules the header promises, checked
// over that record once the round is over.
#ifndef EKR_TESTS_RANDOM_CALLLOG_H
#define EKR_TESTS_RANDOM_CALLLOG_H

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "EKRCamera2.h"
#include "Sim.h"

namespace random_calls {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
inline constexpr TimePoint kUnderWay = TimePoint::max(); // the end of a call that has not returned

// An image format: output size, bin and type.
struct Format {
    int iWidth = 0, iHeight = 0, iBin = 1;
    EKR_IMG_TYPE eType = EKR_IMG_RAW8;

    long Bytes() const
    {
        return static_cast<long>(iWidth) * iHeight * (eType == EKR_IMG_RAW16 ? 2 : eType == EKR_IMG_RGB24 ? 3 : 1);
    }
    // Whether a camera may take it: the rounds ask for sizes beyond every
    // sensor and for bin 99 too, which every camera refuses.
    bool Valid() const { return iBin >= 1 && iBin <= 4 && iWidth > 0 && iWidth <= 100000 && iHeight > 0 && iHeight <= 100000; }
    bool operator==(const Format& o) const
    {
        return iWidth == o.iWidth && iHeight == o.iHeight && iBin == o.iBin && eType == o.eType;
    }
    std::string Text() const;
};

enum class Op {
    StartVideo, StopVideo, StartExposure, StopExposure,
    SetFormat,   // EKRSetROIFormat
    HardwareBin, // EKRSetControlValue(EKR_HARDWARE_BIN)
    HighSpeed,   // EKRSetControlValue(EKR_HIGH_SPEED_MODE)
    SetExposure, // EKRSetControlValue(EKR_EXPOSURE)
    SetMode,     // EKRSetCameraMode
    SoftTrigger, // EKRSendSoftTrigger
    ReadVideo,   // EKRGetVideoData
    ExpStatus,   // EKRGetExpStatus
    ReadExposure, // EKRGetDataAfterExp
    Close, Open, Init,
    Silent,    // the simulated camera stops answering (at once, or at its next USB reset)
    Answering, // the simulated camera answers again
};

// One call (or one act of the simulated camera, which takes no time).
struct Entry {
    int iThread = 0;
    Op eOp = Op::ExpStatus;
    TimePoint tBegin, tEnd = kUnderWay;
    int iResult = EKR_OK;
    long lValue = 0;   // a control's value, a camera mode, a read's wait, a trigger's level
    Format format;     // SetFormat and Init: the format set
    long lBufferBytes = 0; // a read: its buffer's size
    EKR_EXPOSURE_STATE eState = EKR_EXP_IDLE; // ExpStatus
    // A read that answered EKR_OK: the simulated frame the image is, when
    // it is one in a format the read could be in.
    bool bFrame = false;
    bool bOtherFormat = false; // the image is a frame in a format the read could not be in
    Format frameFormat;
    uint16_t usCounter = 0;
    TimePoint tFrameStarted;
    // The read changed the buffer past the image it gave (the buffer is
    // filled with a pattern before every read).
    bool bWrotePast = false;
    // A set of a size every camera refuses: whether the camera streamed as it
    // began, and how many stream stops the camera was sent meanwhile.
    bool bStreaming = false;
    size_t szStreamStops = 0;

    bool Returned() const { return tEnd != kUnderWay; }
    bool IsRead() const { return eOp == Op::ReadVideo || eOp == Op::ReadExposure; }
};

// What the rules need to know of the round.
struct RoundFacts {
    long lExposureUs = 0;
    Format fullFrame; // the format EKRInitCamera sets
};

// A fault the rules found: a short kind (for the figures of long runs) and
// what happened.
struct Fault {
    std::string strKind, strText;
};

class CallLog {
public:
    explicit CallLog(TimePoint tStart) : tRoundStart(tStart) {}

    // Records that a call begins; its index.
    size_t Begin(int iThread, Op eOp, long lValue = 0, Format format = {});
    // Records its result (the entry may be filled further under Update).
    void End(size_t at, int iResult);
    // Changes an entry under the log's lock.
    template <class Fn>
    void Update(size_t at, Fn fn)
    {
        std::lock_guard<std::mutex> lock(mtx);
        fn(vEntries[at]);
    }
    // A copy of every entry so far; of one.
    std::vector<Entry> Entries() const;
    Entry At(size_t at) const;
    // The formats the read at `at` may have got its image in (FormatsDuring).
    std::vector<Format> FormatsOfRead(size_t at) const;

    // The log as lines, in the order the calls began, times in ms from the
    // round's start; thread names by index.
    std::string Text(const std::vector<std::string>& vThreadNames) const;
    double Ms(TimePoint t) const;

private:
    mutable std::mutex mtx;
    std::vector<Entry> vEntries;
    std::vector<size_t> vFormatSets; // the entries that set a format
    TimePoint tRoundStart;
};

std::string OpName(Op eOp);
std::string ResultName(int iResult);
std::string StateName(EKR_EXPOSURE_STATE eState);

// The formats a read over [tBegin, tEnd] may get an image in: the one set
// last before it began and any set or initialisation under way meanwhile.
std::vector<Format> FormatsDuring(const std::vector<Entry>& v, TimePoint tBegin, TimePoint tEnd);

// The time by which the single exposure a poll at t sees working must have
// ended, or TimePoint::max() when the log does not tell (another call may
// have stopped or changed the capture, the camera was silent, video may run,
// no trigger was sent in a trigger mode).
TimePoint ExposureDeadline(const std::vector<Entry>& v, const RoundFacts& facts, TimePoint t);

// How long the round's closes took, and how long after a close began the
// calls it found under way (reads aside) had returned, the longest of each
// (ms; 0 where none), with the camera answering and silent: the figures of
// long runs.
struct CloseFigures {
    double dClose = 0, dCallsEnded = 0, dSilentClose = 0, dSilentCallsEnded = 0;
};
CloseFigures CloseTimes(const std::vector<Entry>& v);

// The header's promises, checked over the round's whole log.
std::vector<Fault> CheckRound(const std::vector<Entry>& v, const RoundFacts& facts);

} // namespace random_calls

#endif // EKR_TESTS_RANDOM_CALLLOG_H

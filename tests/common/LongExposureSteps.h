// The steps of a long exposure as the simulator recorded them: the FPGA's
// trigger signal (bit 0 of its sensor interface register) rising and falling,
// and every register write placed against them, so that a test asks what was
// written before the rise, while the signal was up, or from the fall on, and
// how long after the rise.
#ifndef EKR_TESTS_LONGEXPOSURESTEPS_H
#define EKR_TESTS_LONGEXPOSURESTEPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "Sim.h"

class LongExposureSteps {
public:
    enum Phase {
        Before, // before the trigger signal rose (or all of them, where it never did)
        Held,   // from the write that raised it to the one before its fall
        After,  // from the write that lowered it on
    };
    struct Step {
        Phase ePhase;
        sim::TimePoint tTime;
        uint8_t bRequest; // the write request (FPGA, 8- or 16-bit sensor register)
        uint16_t usReg, usValue;
    };

    // Reads the register writes of the request log (requests whose data
    // stage is not theirs, such as reads, are left out).
    explicit LongExposureSteps(const std::vector<sim::RequestRecord>& vRequests,
                               uint16_t usSignalReg = sim::kFpgaSensorIf);

    bool Raised() const { return iRaised >= 0; }
    bool Fell() const { return iFell >= 0; }
    // From the rise to the fall (-1 where either is missing).
    long long HeldMs() const;
    // From the rise to the step (-1 where the signal never rose).
    long long MsAfterRise(const Step& step) const;

    // The first write after pAfter (from the first step where null), in the
    // phases from eFirst to eLast, of reg by request, whose value has every
    // bit of usSet and none of usClear; nullptr when none.
    const Step* Find(uint8_t bRequest, uint16_t usReg, uint16_t usSet, uint16_t usClear, Phase eFirst,
                     Phase eLast, const Step* pAfter = nullptr) const;
    // The same for a write of exactly this value.
    const Step* FindValue(uint8_t bRequest, uint16_t usReg, uint16_t usValue, Phase eFirst, Phase eLast,
                          const Step* pAfter = nullptr) const
    {
        return Find(bRequest, usReg, usValue, static_cast<uint16_t>(~usValue), eFirst, eLast, pAfter);
    }

    const std::vector<Step>& Steps() const { return vSteps; }

private:
    std::vector<Step> vSteps;
    int iRaised = -1, iFell = -1;
};

// The passes a polled long-exposure wait made, from the capture thread's log
// ("Long exp poll end:N passes"); -1 when the log has none. The clock ends
// such a wait, so how many passes fit into it is the machine's business: an
// action keyed to pass p ran exactly when more than p passes were made.
int PolledPasses(const std::string& log);

// What the time of a polled wait that reads the clock guarantees of its
// passes, checked; returns the passes made (PolledPasses; -1, with a
// failure, when the log has none). Such a wait ends at the first pass that
// begins, by the capture thread's clock, targetMs or more after the wait
// began; each pass pauses periodMs at least, and a busy machine adds to
// that as much as it likes (it has made 7 passes where 11 fit). So no time,
// the test's wall clock or the thread's own, bounds from below how many
// passes were made: a count drawn from the time and the period would fail a
// correct thread on a busy machine. What the time does bound is checked,
// from the thread's own records rather than the test's clock:
// - the passes went on until the target: the thread raises the trigger
//   signal (rise) before the wait begins, and makes its first write after
//   the wait (afterPolls, a closing action's) once its last pass, begun at
//   the target or later, has paused a period; by the simulator's clock the
//   two are targetMs + periodMs apart at least (1 ms less: the thread reads
//   its clock in whole milliseconds), however many passes the machine let
//   it make. A thread that stops passing early, or after its first pass,
//   falls short;
// - so two passes at least: the first begins at the wait's start, before
//   the target;
// - and no more than the thread's clock allows: its last pass began (the
//   log's "Long exp poll end:N passes Tms") (N - 1) periods or more after
//   the first.
int ExpectPolledWaitRanItsCourse(const std::string& log, long long targetMs, long long periodMs,
                                 const sim::RegisterWrite& rise, const sim::RegisterWrite& afterPolls);

#endif // EKR_TESTS_LONGEXPOSURESTEPS_H

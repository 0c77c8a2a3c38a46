/*
 * Sorts the recorded register writes around one trigger pulse. The constructor passes once over
 * the request log, gives each write it keeps a phase and remembers where the signal rose and fell;
 * the queries then only read that list. The free functions start from the log text instead, and
 * ExpectPolledWaitRanItsCourse holds the pass count found there against the times of two recorded
 * writes.
 */
#include "LongExposureSteps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

LongExposureSteps::LongExposureSteps(const std::vector<sim::RequestRecord>& vRequests, uint16_t usSignalReg)
{
    Phase ePhase = Before;
    for (const sim::RequestRecord& r : vRequests) {
        if (r.IsIn() || r.iResult < 0 ||
            (r.bRequest != sim::kReqWriteFpga && r.bRequest != sim::kReqWriteReg8 && r.bRequest != sim::kReqWriteReg16))
            continue;
        // Only the first pulse counts, since After is never left. The phase changes before the
        // write is stored, so the edge itself belongs to the new phase and the index taken is its
        // own place: bit 0 written as 0, 1, 1, 0 gives Before, Held, Held, After, with iRaised 1
        // and iFell 3.
        if (r.bRequest == sim::kReqWriteFpga && r.wValue == usSignalReg) {
            if (ePhase == Before && (r.wIndex & 1)) {
                ePhase = Held;
                iRaised = static_cast<int>(vSteps.size());
            } else if (ePhase == Held && !(r.wIndex & 1)) {
                ePhase = After;
                iFell = static_cast<int>(vSteps.size());
            }
        }
        vSteps.push_back({ePhase, r.tTime, r.bRequest, r.wValue, r.wIndex});
    }
}

long long LongExposureSteps::HeldMs() const
{
    return Raised() && Fell() ? MsAfterRise(vSteps[iFell]) : -1;
}

long long LongExposureSteps::MsAfterRise(const Step& step) const
{
    if (!Raised())
        return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(step.tTime - vSteps[iRaised].tTime).count();
}

const LongExposureSteps::Step* LongExposureSteps::Find(uint8_t bRequest, uint16_t usReg, uint16_t usSet,
                                                       uint16_t usClear, Phase eFirst, Phase eLast,
                                                       const Step* pAfter) const
{
    // pAfter must point into vSteps: its index is its distance from the first element, and the
    // search begins one behind it.
    for (size_t i = pAfter ? static_cast<size_t>(pAfter - vSteps.data()) + 1 : 0; i < vSteps.size(); i++) {
        const Step& s = vSteps[i];
        if (s.ePhase >= eFirst && s.ePhase <= eLast && s.bRequest == bRequest && s.usReg == usReg &&
            (s.usValue & usSet) == usSet && (s.usValue & usClear) == 0)
            return &s;
    }
    return nullptr;
}

int PolledPasses(const std::string& log)
{
    const char* kLine = "Long exp poll end:";
    // Where several waits were logged, the last one is read.
    const size_t at = log.rfind(kLine);
    if (at == std::string::npos)
        return -1;
    return std::atoi(log.c_str() + at + std::char_traits<char>::length(kLine));
}

int ExpectPolledWaitRanItsCourse(const std::string& log, long long targetMs, long long periodMs,
                                 const sim::RegisterWrite& rise, const sim::RegisterWrite& afterPolls)
{
    const int passes = PolledPasses(log);
    EXPECT_GT(passes, 0) << "no polled wait logged\n" << log;
    if (passes <= 0)
        return -1;
    const long long endMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(afterPolls.tTime - rise.tTime).count();
    EXPECT_GE(endMs, targetMs + periodMs - 1)
        << "the passes ended before the wait's " << targetMs << " ms; " << passes << " passes";
    EXPECT_GE(passes, 2) << "the first pass begins before the target";
    const char* kPasses = " passes ";
    const size_t at = log.find(kPasses, log.rfind("Long exp poll end:"));
    EXPECT_NE(at, std::string::npos) << log;
    if (at != std::string::npos) {
        // Both ends read in whole milliseconds: the difference may come out
        // 1 ms short of the time that passed.
        const long long lastMs = std::atoll(log.c_str() + at + std::strlen(kPasses));
        // With a period of 100 and lastMs 1000, 11 passes fit (1000 <= 1001) and 12 do not (1100).
        EXPECT_LE((passes - 1) * periodMs, lastMs + 1) << "more passes than the thread's clock allows";
    }
    return passes;
}

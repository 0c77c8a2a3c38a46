// The deadline the [working] rule holds a single exposure to, over small
// hand-made logs: a start during an exposure starts nothing new, but one that
// came after an unseen end began an exposure of its own, and a poll inside
// that one's time (or during a start under way) sees it working rightly.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "CallLog.h"

namespace random_calls {
namespace {

using std::chrono::milliseconds;

// A log in soft-edge trigger mode, times in ms from t0.
class Log {
public:
    Log()
    {
        Add(Op::SetMode, 0, 1, EKR_OK, EKR_CAM_MODE_SOFT_EDGE);
    }
    Log& Add(Op eOp, double dBegin, double dEnd, int iResult = EKR_OK, long lValue = 0)
    {
        Entry e;
        e.eOp = eOp;
        e.tBegin = At(dBegin);
        e.tEnd = dEnd < 0 ? kUnderWay : At(dEnd);
        e.iResult = iResult;
        e.lValue = lValue;
        v.push_back(e);
        return *this;
    }
    static TimePoint At(double dMs)
    {
        return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(dMs));
    }

    std::vector<Entry> v;
    static inline const TimePoint t0 = Clock::now();
};

TEST(ExposureDeadlineTest, EveryStartSinceTheLastSeenEndMayHaveBegunTheExposure)
{
    const RoundFacts facts{50000, {}};
    const TimePoint kNone = TimePoint::max();
    // A trigger's frame must come within the exposure and 5 s of it.
    auto after = [](double dTriggerEnd) { return Log::At(dTriggerEnd + 50 + 5000); };
    struct Case {
        const char* pszWhat;
        Log log;
        double dPoll;
        TimePoint tExpected;
    };
    const Case cases[] = {
        {"one start, one trigger",
         Log().Add(Op::StartExposure, 50, 110).Add(Op::SoftTrigger, 1250, 1251), 6400, after(1251)},
        {"a second start after the trigger's frame, no trigger since: no deadline",
         Log()
             .Add(Op::StartExposure, 50, 110)
             .Add(Op::SoftTrigger, 1250, 1251)
             .Add(Op::StartExposure, 1259, 1320),
         6400, kNone},
        {"a trigger after the second start: the later deadline holds",
         Log()
             .Add(Op::StartExposure, 50, 110)
             .Add(Op::SoftTrigger, 1250, 1251)
             .Add(Op::StartExposure, 1259, 1320)
             .Add(Op::SoftTrigger, 1400, 1401),
         6500, after(1401)},
        {"a start under way at the poll, which fails: no deadline",
         Log()
             .Add(Op::StartExposure, 50, 110)
             .Add(Op::SoftTrigger, 150, 151)
             .Add(Op::StartExposure, 5300, 6400, EKR_ERROR_FAILED),
         5350, kNone},
        {"a start that failed before the poll begins nothing",
         Log()
             .Add(Op::StartExposure, 50, 110)
             .Add(Op::SoftTrigger, 150, 151)
             .Add(Op::StartExposure, 300, 1300, EKR_ERROR_FAILED),
         5300, after(151)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(ExposureDeadline(c.log.v, facts, Log::At(c.dPoll)), c.tExpected);
    }
}

} // namespace
} // namespace random_calls

// Small helpers every test program may use.
#ifndef EKR_TESTS_TESTUTIL_H
#define EKR_TESTS_TESTUTIL_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "Sim.h"
#include "SimProfiles.h"

// Polls cond every millisecond until it holds or timeoutMs pass; true when it
// held (the last look is taken after the deadline). The time-out only ends a
// hang: it is many times what anything waited for takes, even on a busy machine.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 20000);

// Makes a fresh directory "/tmp/<prefix>XXXXXX" and points HOME at it, so
// that settings and log files of the test program never land in the real
// home. Returns the directory, empty (HOME unchanged) when none could be made.
std::string MakePrivateHome(const char* prefix);

// A global test environment that points HOME at a fresh directory
// (MakePrivateHome) before the first test and removes it after the last.
class PrivateHomeEnvironment : public ::testing::Environment {
public:
    explicit PrivateHomeEnvironment(const char* prefix) : pszPrefix(prefix) {}
    void SetUp() override;
    void TearDown() override;

private:
    const char* pszPrefix;
    std::string strHome;
};

// Waits up to limit for a call started with std::async. A call that has not
// returned by then is reported and ends the test program: a hung call must
// fail the test, not hang the run (the future's destructor would wait).
template <typename Future>
void AwaitWithin(Future& fut, std::chrono::milliseconds limit, const char* pszWhat)
{
    if (fut.wait_for(limit) != std::future_status::ready) {
        fprintf(stderr, "%s did not return within %lld ms\n", pszWhat, static_cast<long long>(limit.count()));
        fflush(stderr);
        std::_Exit(1);
    }
}

// Runs fn on another thread and waits up to limit for it as AwaitWithin does
// (a zero limit does not wait); returns the future of its result.
template <typename Fn>
auto RunWithin(std::chrono::milliseconds limit, const char* pszWhat, Fn fn)
{
    auto fut = std::async(std::launch::async, fn);
    if (limit.count() > 0)
        AwaitWithin(fut, limit, pszWhat);
    return fut;
}

// Checks that an image in a raw format (RAW8 or RAW16) is one frame of the
// simulator's pixel pattern: every byte except the first and last four (the
// frame markers, which camera classes may overwrite) is PatternByte(c, i) for
// one frame counter c. The counter modulo 256 goes to *piCounter. szFrom:
// the first byte checked (a class whose read-out replaces the first row
// starts after it).
::testing::AssertionResult IsPatternFrame(const uint8_t* pData, size_t szBytes, int* piCounter = nullptr,
                                          size_t szFrom = 4);

// The simulated camera of a camera class (sim::ClassProfile, the simulator's
// profile look-up); a class without one adds the failure "no simulator
// profile for CLASS" and gets nullopt.
std::optional<sim::CameraProfile> ProfileOfClass(const std::string& strClass,
                                                 const sim::ProfileOptions& options = {});

// Whether this run drives one camera class per model family: the sanitizer
// build's tests (tests/CMakeLists.txt sets EKR_ONE_CLASS_PER_FAMILY there),
// which run several times slower. A family's editions share its code and
// differ in tables, which the plain build's run covers edition by edition.
bool OneClassPerFamily();

// The positive whole number the environment variable holds, or fallback where
// it is unset or empty; any other value fails the test that reads it (and
// gives fallback), so that a mistyped setting is never taken for another.
long long PositiveFromEnv(const char* pszName, long long fallback);

// The most sensor pixels of a class whose full frame a test that drives
// every class streams: no limit, or under the sanitizers (tests/CMakeLists.txt
// sets EKR_FULL_FRAME_STREAM_MAX_PIXELS there) the size below the very large
// sensors, whose instrumented full frames take minutes. Their full frames
// still stream in the plain build's run and in their families' own tests.
long long FullFrameStreamMaxPixels();

// How many of all cameras a test that drives cameras side by side drives at
// once: all, or fewer under ThreadSanitizer (tests/CMakeLists.txt sets
// EKR_CAMERAS_AT_ONCE there), where the library's threads of many cameras
// would starve the simulator past the library's time limits (a trigger
// set-up's request, a single exposure's deadline) on a small machine.
size_t CamerasAtOnce(size_t all);

// The model family of a class: the digits after "CCameraS" ("807" of
// "CCameraS807MC_Pro"); empty for any other name.
std::string FamilyOfClass(const std::string& strClass);

// Whether a class of a list that a test drives one after the other is driven
// in this run: always, or under OneClassPerFamily() only where no class before
// it in the list (vClasses) is of its family.
bool DrivesClass(const std::string& strClass, const std::vector<std::string>& vClasses);

// The cases of a table (each names its class in pszClass) that this run
// drives: all, or under OneClassPerFamily() those of the first class of each
// family in the table (every case of that class, whatever else it varies).
template <class Case, size_t N>
std::vector<Case> CasesToDrive(const Case (&aCases)[N])
{
    std::vector<std::string> vClasses;
    for (const Case& c : aCases)
        vClasses.push_back(c.pszClass);
    std::vector<Case> v;
    for (const Case& c : aCases)
        if (DrivesClass(c.pszClass, vClasses))
            v.push_back(c);
    return v;
}

// Skips the current test when the program does not run under umockdev-wrapper.
#define SKIP_WITHOUT_SIM()                                             \
    do {                                                               \
        if (!sim::Bus::Available())                                    \
            GTEST_SKIP() << "simulated cameras need umockdev-wrapper"; \
    } while (0)

#endif // EKR_TESTS_TESTUTIL_H

// Random calls from several threads at random moments, round after round,
// on a camera of every capture skeleton (and in a longer run on every camera
// class with a trigger input), checked against what the header promises
// (RandomRound.h, CallLog.h). Every round is drawn from a seed: a round that
// breaks a promise prints its seed, the class and its calls in order with
// their results and times, and runs again alone with
//   EKR_RANDOM_CLASS=<class> EKR_RANDOM_SEED=<seed>
// (the seed decides the calls and their moments; the threads' interleaving is
// the machine's).
//
// The environment:
//   EKR_RANDOM_ROUNDS=n         rounds per class (default 3; 2 where
//                               EKR_ONE_CLASS_PER_FAMILY is set: the
//                               sanitizer builds, several times slower)
//   EKR_RANDOM_SECONDS=s        rounds per class until s seconds have passed
//                               (the two, as every number here, fail the
//                               test when they hold no positive number)
//   EKR_RANDOM_BASE_SEED=n      another fixed set of rounds (default 1)
//   EKR_RANDOM_ALL_TRIGGER_CLASSES=1  every class with a trigger input too
//   EKR_RANDOM_CLASS=<class>    that class alone
//   EKR_RANDOM_SEED=<seed>      one round of that seed
//   EKR_RANDOM_VERBOSE=1        every round's calls printed
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "RandomRound.h"
#include "TestUtil.h"

namespace random_calls {

// One class of each capture skeleton; where the skeleton has trigger
// cameras, one of them.
const char* const kSkeletonClasses[] = {
    "CCameraS807MC_Pro", // frame buffer
    "CCameraS824MM_Pro", // standby
    "CCameraS843MM",     // large sensor
    "CCameraS852MM_Pro", // small sensor
    "CCameraS819MC",     // older FPGA
    "CCameraS803MC",     // PYTHON sensor
    "CCameraS853MM_Pro", // camera registers (the 853 family)
    "CCameraS815MC_Pro", // byte registers
    "CCameraS833MM",     // analog front end
    "CCameraS818MM",     // direct registers, a USB 2.0 camera
    "CCameraS856MM",     // synchronous USB 2.0
};

// Every class whose camera has a trigger input (its properties say
// bTriggerCapable: board types from 160 on).
const char* const kTriggerClasses[] = {
    "CCameraS847MM", "CCameraS847MC", "CCameraS847MM_C", "CCameraS847MC_C", "CCameraS847MM_Pro",
    "CCameraS847MC_Pro", "CCameraS843MM", "CCameraS843MC", "CCameraS843MM_Pro", "CCameraS843MC_Pro",
    "CCameraS843GT", "CCameraS853MM", "CCameraS853MC", "CCameraS853MM_C", "CCameraS853MC_C",
    "CCameraS853MM_Pro", "CCameraS853MC_Pro", "CCameraS853GT", "CCameraS838MM", "CCameraS838MC",
    "CCameraS838MM_C", "CCameraS838MC_C", "CCameraS838MM_Pro", "CCameraS838MC_Pro", "CCameraS838MM_Mini",
    "CCameraS826MM", "CCameraS826MM_Pro", "CCameraS814MC_Pro", "CCameraS839MM_Pro", "CCameraS823MM",
    "CCameraS823MC", "CCameraS823MM_Pro", "CCameraS841MM_Pro", "CCameraS832MM", "CCameraS832MC",
    "CCameraS832MM_DDR", "CCameraS832MC_Pro", "CCameraS832MM_Mini", "CCameraS830MC_Pro", "CCameraS833MM",
    "CCameraS807MM_DDR", "CCameraS807MC", "CCameraS807MM_Pro", "CCameraS807MC_Pro", "CCameraS807MC_Skolvar",
    "CCameraS824MC_Pro", "CCameraS824MM_Pro", "CCameraS852MM_Pro",
};

const char* Env(const char* pszName)
{
    const char* psz = std::getenv(pszName);
    return psz && *psz ? psz : nullptr;
}

// A seed from the environment (decimal, or hexadecimal after 0x) into
// ullSeed, which keeps its value where the variable is unset; false, with a
// failure, for anything else.
bool SeedFromEnv(const char* pszName, uint64_t& ullSeed)
{
    const char* psz = Env(pszName);
    if (!psz)
        return true;
    char* pszEnd = nullptr;
    errno = 0;
    const unsigned long long ull = std::strtoull(psz, &pszEnd, 0);
    if (*pszEnd != '\0' || *psz == '-' || errno == ERANGE) {
        ADD_FAILURE() << pszName << "=\"" << psz << "\" is no seed";
        return false;
    }
    ullSeed = ull;
    return true;
}

bool IsTriggerClass(const std::string& strClass)
{
    for (const char* psz : kTriggerClasses)
        if (strClass == psz)
            return true;
    return false;
}

std::vector<std::string> ClassesToRun()
{
    if (const char* psz = Env("EKR_RANDOM_CLASS"))
        return {psz};
    std::vector<std::string> v(std::begin(kSkeletonClasses), std::end(kSkeletonClasses));
    if (Env("EKR_RANDOM_ALL_TRIGGER_CLASSES"))
        for (const char* psz : kTriggerClasses)
            if (std::find(v.begin(), v.end(), psz) == v.end())
                v.push_back(psz);
    return v;
}

// The seed of round k of a class: fixed for a base seed, and the class's own.
uint64_t RoundSeed(uint64_t ullBase, const std::string& strClass, int k)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (char c : strClass)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return (ullBase * 0x100000001B3ull ^ h) + static_cast<uint64_t>(k) * 0x9E3779B97F4A7C15ull;
}

// Settings and log files go below a fresh home directory.
::testing::Environment* const g_pHome =
    ::testing::AddGlobalTestEnvironment(new PrivateHomeEnvironment("ekr-random-home-"));

class RandomCallsTest : public ModelTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(RandomCallsTest, Rounds)
{
    const std::string strClass = GetParam();
    const char* pszSeed = Env("EKR_RANDOM_SEED");
    const long long llDefaultRounds = OneClassPerFamily() ? 2 : 3;
    const long long llRounds = pszSeed ? 1 : PositiveFromEnv("EKR_RANDOM_ROUNDS", llDefaultRounds);
    const long long llSeconds = PositiveFromEnv("EKR_RANDOM_SECONDS", 0);
    const auto tUntil = std::chrono::steady_clock::now() + std::chrono::seconds(llSeconds);
    uint64_t ullBase = 1, ullSeedAlone = 0;
    ASSERT_TRUE(SeedFromEnv("EKR_RANDOM_BASE_SEED", ullBase));
    ASSERT_TRUE(SeedFromEnv("EKR_RANDOM_SEED", ullSeedAlone));

    int iRun = 0, iSilent = 0, iFailed = 0;
    CloseFigures longest;
    std::map<std::string, int> mKinds;
    for (int k = 0; llSeconds > 0 && !pszSeed ? std::chrono::steady_clock::now() < tUntil || k == 0 : k < llRounds;
         k++) {
        const uint64_t ullSeed = pszSeed ? ullSeedAlone : RoundSeed(ullBase, strClass, k);
        char szSeed[32];
        std::snprintf(szSeed, sizeof szSeed, "0x%llx", static_cast<unsigned long long>(ullSeed));
        const std::string strTitle = strClass + " round " + std::to_string(k) + " seed " + szSeed;
        FreshBus();
        const int id = OpenClass(strClass);
        ASSERT_GE(id, 0) << strTitle;
        CameraFacts cam;
        ASSERT_TRUE(cam.Read(strClass, id, *pSim));
        if (IsTriggerClass(strClass)) {
            EXPECT_EQ(cam.info.bTriggerCapable, EKR_TRUE) << strClass << " has a trigger input";
        }
        const RoundResult result = RunRound(cam, id, *pSim, ullSeed, strTitle);
        if (Env("EKR_RANDOM_VERBOSE"))
            std::printf("%s\n%s", strTitle.c_str(), result.strLog.c_str());
        iRun++;
        iSilent += result.bSilent ? 1 : 0;
        longest.dClose = std::max(longest.dClose, result.closes.dClose);
        longest.dCallsEnded = std::max(longest.dCallsEnded, result.closes.dCallsEnded);
        longest.dSilentClose = std::max(longest.dSilentClose, result.closes.dSilentClose);
        longest.dSilentCallsEnded = std::max(longest.dSilentCallsEnded, result.closes.dSilentCallsEnded);
        if (!result.vFaults.empty()) {
            iFailed++;
            std::string strFaults;
            for (const Fault& f : result.vFaults) {
                strFaults += "  " + f.strKind + " " + f.strText + "\n";
                mKinds[f.strKind]++;
            }
            ADD_FAILURE() << strTitle << " breaks the header's promises:\n"
                          << strFaults << "replay: EKR_RANDOM_CLASS=" << strClass << " EKR_RANDOM_SEED=" << szSeed
                          << "\nthe calls (ms from the round's start):\n"
                          << result.strLog;
        }
    }
    std::string strKinds;
    for (const auto& [kind, n] : mKinds)
        strKinds += " " + kind + " " + std::to_string(n);
    std::printf("[random] %s: %d rounds (%d silent), %d broke a promise%s%s; the longest close %.0f ms, calls under "
                "way ended %.0f ms after its start (silent: %.0f ms, %.0f ms)\n",
                strClass.c_str(), iRun, iSilent, iFailed, strKinds.empty() ? "" : ":", strKinds.c_str(), longest.dClose,
                longest.dCallsEnded, longest.dSilentClose, longest.dSilentCallsEnded);
}

INSTANTIATE_TEST_SUITE_P(Classes, RandomCallsTest, ::testing::ValuesIn(ClassesToRun()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             const std::string& s = info.param;
                             return s.rfind("CCameraS", 0) == 0 ? s.substr(8) : s;
                         });

} // namespace random_calls

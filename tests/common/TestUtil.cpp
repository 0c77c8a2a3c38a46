/*
 * Helpers for waiting, private home directories, simulator profiles and frame checks, plus the
 * environment settings that narrow a test run. PositiveFromEnv supplies the numeric limits.
 * OneClassPerFamily makes DrivesClass keep the first listed class of each family, which
 * FamilyOfClass reads from the class name.
 */
#include "TestUtil.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

bool WaitFor(const std::function<bool()>& cond, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        // The sleep may overrun the deadline, so a condition that came true meanwhile still
        // counts.
        if (std::chrono::steady_clock::now() > end)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool OneClassPerFamily()
{
    const char* psz = std::getenv("EKR_ONE_CLASS_PER_FAMILY");
    // Unset, empty and exactly "0" mean off; any other text, even "no", means on.
    return psz && *psz && std::strcmp(psz, "0") != 0;
}

long long PositiveFromEnv(const char* pszName, long long fallback)
{
    const char* psz = std::getenv(pszName);
    if (!psz || !*psz)
        return fallback;
    char* pszEnd = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long long ll = std::strtoll(psz, &pszEnd, 10);
    if (*pszEnd != '\0' || ll <= 0 || errno == ERANGE) {
        ADD_FAILURE() << pszName << "=\"" << psz << "\" is no positive whole number";
        return fallback;
    }
    return ll;
}

long long FullFrameStreamMaxPixels()
{
    return PositiveFromEnv("EKR_FULL_FRAME_STREAM_MAX_PIXELS", LLONG_MAX);
}

size_t CamerasAtOnce(size_t all)
{
    const long long n = PositiveFromEnv("EKR_CAMERAS_AT_ONCE", LLONG_MAX);
    // n is at least 1, so the unsigned cast keeps its value, and the narrowing to size_t happens
    // only when n is below all.
    return static_cast<unsigned long long>(n) < all ? static_cast<size_t>(n) : all;
}

std::string FamilyOfClass(const std::string& strClass)
{
    static const std::string kPrefix = "CCameraS";
    if (strClass.rfind(kPrefix, 0) != 0)
        return std::string();
    // For "CCameraS807MC_Pro" the prefix ends at 8 and the digits at 11, which leaves "807".
    const size_t szEnd = strClass.find_first_not_of("0123456789", kPrefix.size());
    return strClass.substr(kPrefix.size(), (szEnd == std::string::npos ? strClass.size() : szEnd) - kPrefix.size());
}

bool DrivesClass(const std::string& strClass, const std::vector<std::string>& vClasses)
{
    if (!OneClassPerFamily())
        return true;
    const std::string strFamily = FamilyOfClass(strClass);
    for (const std::string& strOther : vClasses) {
        // List order decides: a class that meets itself first is driven, one that meets a relative
        // first is not. Classes without a family are driven regardless.
        if (strOther == strClass)
            return true;
        if (!strFamily.empty() && FamilyOfClass(strOther) == strFamily)
            return false;
    }
    return true;
}

std::string MakePrivateHome(const char* prefix)
{
    // mkdtemp overwrites the six X in place, so it needs a writable string.
    std::string dir = std::string("/tmp/") + prefix + "XXXXXX";
    if (!mkdtemp(&dir[0]))
        return std::string();
    setenv("HOME", dir.c_str(), 1);
    return dir;
}

void PrivateHomeEnvironment::SetUp()
{
    strHome = MakePrivateHome(pszPrefix);
    ASSERT_FALSE(strHome.empty());
}

void PrivateHomeEnvironment::TearDown()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during tear-down.
    if (!strHome.empty())
        std::filesystem::remove_all(strHome, ec);
}

std::optional<sim::CameraProfile> ProfileOfClass(const std::string& strClass, const sim::ProfileOptions& options)
{
    std::optional<sim::CameraProfile> profile = sim::ClassProfile(strClass.c_str(), options);
    if (!profile)
        ADD_FAILURE() << "no simulator profile for " << strClass;
    return profile;
}

::testing::AssertionResult IsPatternFrame(const uint8_t* pData, size_t szBytes, int* piCounter, size_t szFrom)
{
    // These bounds leave at least four bytes to compare and keep szBytes - 4 from wrapping.
    if (szBytes < 16 || szFrom + 8 > szBytes)
        return ::testing::AssertionFailure() << "a frame of " << szBytes << " bytes is too small to check";
    // Byte i of frame c is i + (i >> 8) + 7c (mod 256); 183 is 7's inverse mod 256.
    const uint8_t ucC7 = static_cast<uint8_t>(pData[szFrom] - sim::PatternByte(0, szFrom));
    // 7 x 183 = 1281 = 5 x 256 + 1, so multiplying undoes the 7: counter 3 gives 21, and 21 x 183
    // = 3843, which is 3 modulo 256.
    const uint16_t usCounter = static_cast<uint8_t>(ucC7 * 183u);
    size_t szBad = 0, szFirstBad = 0;
    for (size_t i = szFrom; i < szBytes - 4; i++) {
        if (pData[i] != sim::PatternByte(usCounter, i) && szBad++ == 0)
            szFirstBad = i;
    }
    if (szBad)
        return ::testing::AssertionFailure()
               << szBad << " of " << szBytes - 8 << " bytes differ from the pattern of frame counter " << usCounter
               << "; the first at " << szFirstBad << ": " << int(pData[szFirstBad]) << " instead of "
               << int(sim::PatternByte(usCounter, szFirstBad));
    if (piCounter)
        *piCounter = usCounter;
    return ::testing::AssertionSuccess();
}

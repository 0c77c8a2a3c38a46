#include "TestUtil.h"

#include <stdlib.h>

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
        if (std::chrono::steady_clock::now() > end)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool OneClassPerFamily()
{
    const char* psz = std::getenv("EKR_ONE_CLASS_PER_FAMILY");
    return psz && *psz && std::strcmp(psz, "0") != 0;
}

long long FullFrameStreamMaxPixels()
{
    const char* psz = std::getenv("EKR_FULL_FRAME_STREAM_MAX_PIXELS");
    if (!psz || !*psz)
        return LLONG_MAX;
    char* pszEnd = nullptr;
    const long long ll = std::strtoll(psz, &pszEnd, 10);
    return *pszEnd == '\0' && ll > 0 ? ll : LLONG_MAX;
}

std::string FamilyOfClass(const std::string& strClass)
{
    static const std::string kPrefix = "CCameraS";
    if (strClass.rfind(kPrefix, 0) != 0)
        return std::string();
    const size_t szEnd = strClass.find_first_not_of("0123456789", kPrefix.size());
    return strClass.substr(kPrefix.size(), (szEnd == std::string::npos ? strClass.size() : szEnd) - kPrefix.size());
}

bool DrivesClass(const std::string& strClass, const std::vector<std::string>& vClasses)
{
    if (!OneClassPerFamily())
        return true;
    const std::string strFamily = FamilyOfClass(strClass);
    for (const std::string& strOther : vClasses) {
        if (strOther == strClass)
            return true;
        if (!strFamily.empty() && FamilyOfClass(strOther) == strFamily)
            return false;
    }
    return true;
}

std::string MakePrivateHome(const char* prefix)
{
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

#include "TestUtil.h"

#include <stdlib.h>

#include <chrono>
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

// The transport tests turn the diagnostic log on to check its lines; HOME points
// at a temporary directory so the log file never lands in the real home.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class HomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ekrxport.XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            return;
        strDir = tmpl;
        const char* old = getenv("HOME");
        if (old)
            strOld = old;
        setenv("HOME", strDir.c_str(), 1);
    }
    void TearDown() override
    {
        if (strDir.empty())
            return;
        if (!strOld.empty())
            setenv("HOME", strOld.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(strDir, ec);
    }

private:
    std::string strDir, strOld;
};

::testing::Environment* const g_pHomeEnv = ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

}  // namespace

// Every foundation test runs with HOME pointing at a temporary directory, so
// the log and the settings files never touch the real home directory. Child
// processes of death tests (which run the program again) inherit the
// directory through EKR_TEST_ROOT_HOME and leave its removal to the parent.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "TestHome.h"

namespace {

class HomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const char* inherited = getenv("EKR_TEST_ROOT_HOME")) {
            setenv("HOME", inherited, 1);
            return;
        }
        pDir = new TempDir;
        setenv("EKR_TEST_ROOT_HOME", pDir->Path().c_str(), 1);
        setenv("HOME", pDir->Path().c_str(), 1);
    }
    void TearDown() override
    {
        delete pDir;
        pDir = nullptr;
    }

private:
    TempDir* pDir = nullptr;
};

::testing::Environment* const g_pHomeEnv =
    ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

} // namespace

std::string SubHome(const char* name)
{
    const char* root = getenv("EKR_TEST_ROOT_HOME");
    std::string path = std::string(root ? root : "/nonexistent") + "/" + name;
    mkdir(path.c_str(), 0700);
    return path;
}

// Every foundation test runs with HOME pointing at a temporary directory, so
// the log and the settings files never touch the real home directory.
#include <gtest/gtest.h>

#include "TestHome.h"

namespace {

class HomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { pHome = new ScopedHome; }
    void TearDown() override
    {
        delete pHome;
        pHome = nullptr;
    }

private:
    ScopedHome* pHome = nullptr;
};

::testing::Environment* const g_pHomeEnv =
    ::testing::AddGlobalTestEnvironment(new HomeEnvironment);

} // namespace

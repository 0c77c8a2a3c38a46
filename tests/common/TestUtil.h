// Small helpers every test program may use.
#ifndef EKR_TESTS_TESTUTIL_H
#define EKR_TESTS_TESTUTIL_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Sim.h"

// Polls cond every millisecond until it holds or timeoutMs pass; true when it
// held (the last look is taken after the deadline). The time-out only ends a
// hang: it is many times what anything waited for takes, even on a busy machine.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 20000);

// Makes a fresh directory "/tmp/<prefix>XXXXXX" and points HOME at it, so
// that settings and log files of the test program never land in the real
// home. Returns the directory, empty (HOME unchanged) when none could be made.
std::string MakePrivateHome(const char* prefix);

// Skips the current test when the program does not run under umockdev-wrapper.
#define SKIP_WITHOUT_SIM()                                             \
    do {                                                               \
        if (!sim::Bus::Available())                                    \
            GTEST_SKIP() << "simulated cameras need umockdev-wrapper"; \
    } while (0)

#endif // EKR_TESTS_TESTUTIL_H

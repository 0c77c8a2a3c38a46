// Small helpers every test program may use.
#ifndef EKR_TESTS_TESTUTIL_H
#define EKR_TESTS_TESTUTIL_H

#include <gtest/gtest.h>

#include <functional>

#include "Sim.h"

// Polls cond every millisecond until it holds or timeoutMs pass; true when it
// held (the last look is taken after the deadline).
bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 3000);

// Skips the current test when the program does not run under umockdev-wrapper.
#define SKIP_WITHOUT_SIM()                                             \
    do {                                                               \
        if (!sim::Bus::Available())                                    \
            GTEST_SKIP() << "simulated cameras need umockdev-wrapper"; \
    } while (0)

#endif // EKR_TESTS_TESTUTIL_H

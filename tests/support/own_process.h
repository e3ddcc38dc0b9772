#pragma once
// Runs a test's body in a child process of its own: for code whose state
// lasts as long as the process (a library started once), so that each case
// starts it afresh however many cases the binary runs. The child's failures
// are printed by the child and fail the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace vantrel::testing {

// The parent must not have started that state itself: the child is a fork of
// it (a plain fork, so it keeps the fixture's set-up; the parent tears it down).
inline void in_own_process(const std::function<void()>& body) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            body();
            std::fflush(nullptr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << "the case failed in its own process (its output is above)";
}

}  // namespace vantrel::testing

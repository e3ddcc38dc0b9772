/*
 * Checks that traced frames wrap an exception while is_kind and message_of still report the
 * original FileNotFoundError, and that traceback_of lists the frame names outermost first,
 * includes this file's path, and ends with the error's type and message. It also checks that
 * ExitRequest passes through unchanged and that traced returns the callable's value.
 */
#include <gtest/gtest.h>

#include "core/errors.h"

namespace vantrel {
namespace {

void open_asset() { throw FileNotFoundError("資源 /x/assets/about.ico 遺失"); }

// Returns the exception thrown through two nested traced frames, or null if nothing was thrown,
// which ASSERT_TRUE then catches.
std::exception_ptr failure_through_two_frames() {
    try {
        traced("Tessary", [] { traced("Textures", [] { open_asset(); }); });
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(Errors, FramesKeepTheKindAndMessageOfTheOriginalError) {
    std::exception_ptr e = failure_through_two_frames();
    ASSERT_TRUE(e);
    EXPECT_TRUE(is_kind<FileNotFoundError>(e));
    EXPECT_FALSE(is_kind<std::logic_error>(e));
    EXPECT_EQ(message_of(e), "資源 /x/assets/about.ico 遺失");
}

TEST(Errors, TracebackNamesEachFrameOutermostFirstThenTheError) {
    std::string report = traceback_of(failure_through_two_frames());
    size_t outer = report.find("in Tessary\n");
    size_t inner = report.find("in Textures\n");
    ASSERT_NE(outer, std::string::npos) << report;
    ASSERT_NE(inner, std::string::npos) << report;
    EXPECT_LT(outer, inner);
    EXPECT_NE(report.find("tests/core/errors_test.cpp"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("vantrel::FileNotFoundError: 資源 /x/assets/about.ico 遺失")) << report;
}

// The catch-all only absorbs other types, so reaching FAIL means the request arrived wrapped.
TEST(Errors, ExitRequestPassesThroughFramesUnwrapped) {
    try {
        traced("parser", [] { throw ExitRequest{2}; });
    } catch (const ExitRequest& r) {
        EXPECT_EQ(r.status, 2);
        return;
    } catch (...) {
    }
    FAIL() << "the exit request was wrapped";
}

TEST(Errors, TracedReturnsTheValue) { EXPECT_EQ(traced("x", [] { return 3; }), 3); }

}  // namespace
}  // namespace vantrel

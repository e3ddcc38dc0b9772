#include <gtest/gtest.h>

#include "support/utf8.h"

namespace vantrel {
namespace {

TEST(Utf8, StrictValidation) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"show_window", true},
        {"來自Quorvin", true},
        {"\xF0\x9F\x93\x9A", true},   // U+1F4DA
        {"\xEF\xBB\xBF#", true},      // a byte-order mark is just a character
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE4\xBE", false},          // cut short
        {"\xFF", false},
        {"a\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace vantrel

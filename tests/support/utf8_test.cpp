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

TEST(Utf8, FirstInvalidByteIsFoundAfterRunsOfAscii) {
    const std::string run(19, 'a');
    struct Case {
        std::string bytes;
        size_t at;
    } cases[] = {
        {run, std::string::npos},
        {run + "\xFF", 19},
        {run + "來" + run + "\xE4\xBE", 41},
        {"\xF0\x9F\x93\x9A" + run + "\xED\xA0\xBD", 23},  // Tcl's half of a pair is not UTF-8
        {"ab\xC0\x80" + run, 2},                            // nor is its NUL
    };
    for (const Case& c : cases) EXPECT_EQ(first_invalid_utf8(c.bytes), c.at) << ::testing::PrintToString(c.bytes);
}

TEST(Utf8, CharactersDecodeAndEncodeBothWays) {
    struct Case {
        std::string bytes;
        char32_t code;
    } cases[] = {
        {"a", U'a'}, {"\xC3\xA9", 0xE9}, {"無", 0x7121}, {"\xF0\x9F\x93\x9A", 0x1F4DA}, {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const Case& c : cases) {
        const std::string text = "x" + c.bytes + "y";
        const std::optional<Utf8Char> got = utf8_char_at(text, 1);
        ASSERT_TRUE(got) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(got->code, c.code);
        EXPECT_EQ(got->length, c.bytes.size());
        std::string out;
        append_utf8(out, c.code);
        EXPECT_EQ(out, c.bytes);
    }
    for (const std::string bad : {"\xE4\xBE", "\xED\xA0\x80", "\x80", ""})
        EXPECT_FALSE(utf8_char_at(bad, 0)) << ::testing::PrintToString(bad);
}

}  // namespace
}  // namespace vantrel

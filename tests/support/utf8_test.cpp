#include <gtest/gtest.h>

#include <random>
#include <vector>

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


// What is_plain_utf8 stands for, read off the plain validator: valid, and no
// character of four bytes or with an E0 or ED lead.
bool plain_by_reference(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const std::optional<Utf8Char> c = utf8_char_at(bytes, i);
        if (!c || c->length == 4) return false;
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead == 0xE0 || lead == 0xED) return false;
        i += c->length;
    }
    return true;
}

TEST(Utf8, PlainCheckIsTrueOnlyForValidText) {
    struct Case {
        std::string bytes;
        bool plain, valid;
    } cases[] = {
        {"", true, true},
        {"Add>{書 7}~{/b.sh}", true, true},
        {"\xC3\xA9\xEF\xBF\xBD", true, true},     // é, U+FFFD
        {"\xE0\xA4\x85", false, true},            // E0 lead: left to the validator
        {"\xED\x9F\xBF", false, true},            // ED lead, below the surrogates
        {"\xF0\x9F\x93\x9A", false, true},        // four bytes
        {"\xED\xA0\x80", false, false},           // surrogate
        {"\xE4\xBE", false, false},               // cut short at the end
        {"\xC3", false, false},
        {"\xE4\xBEx", false, false},              // cut short before ASCII
        {"\xC1\xBF", false, false},               // overlong
        {"\x80", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_plain_utf8(c.bytes), c.plain) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
    }
}

// Random and mutated byte strings: the quick check answers exactly as the
// plain validator says it should, and never passes invalid text.
TEST(Utf8, PlainCheckAgreesWithTheValidatorOnRandomBytes) {
    std::mt19937 rng(20261216);
    // Bytes at the edges of every range the validator tells apart.
    const std::vector<unsigned char> edges = {0x00, 'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                              0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3,
                                              0xF4, 0xF5, 0xFF};
    const std::vector<std::string> pieces = {"a", "~", "\xC3\xA9", "\xE6\x9B\xB8", "\xEF\xBB\xBF", "\xE0\xA4\x85",
                                             "\xED\x9F\xBF", "\xF0\x9F\x93\x9A", "\xF4\x8F\xBF\xBF"};
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    size_t plain = 0, valid = 0, invalid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        const size_t length = pick(24);
        if (round % 2 == 0) {
            for (size_t k = 0; k < length; ++k) bytes += static_cast<char>(edges[pick(edges.size())]);
        } else {
            // Valid text, then a few bytes replaced, dropped or put in.
            for (size_t k = 0; k < length; ++k) bytes += pieces[pick(pieces.size())];
            for (size_t m = pick(3); m > 0 && !bytes.empty(); --m) {
                const size_t at = pick(bytes.size());
                switch (pick(3)) {
                    case 0: bytes[at] = static_cast<char>(edges[pick(edges.size())]); break;
                    case 1: bytes.erase(at, 1); break;
                    default: bytes.insert(at, 1, static_cast<char>(edges[pick(edges.size())]));
                }
            }
        }
        const bool expected = plain_by_reference(bytes);
        ASSERT_EQ(is_plain_utf8(bytes), expected) << ::testing::PrintToString(bytes);
        if (expected) {
            ASSERT_TRUE(is_valid_utf8(bytes)) << ::testing::PrintToString(bytes);
        }
        plain += expected;
        is_valid_utf8(bytes) ? ++valid : ++invalid;
    }
    // Each answer came up often enough to have been tested.
    EXPECT_GT(plain, 500u);
    EXPECT_GT(valid - plain, 500u);
    EXPECT_GT(invalid, 2000u);
}

}  // namespace
}  // namespace vantrel

// The error log's text in the locale's character set.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/locale_text.h"

namespace vantrel::locale_text {
namespace {

// Each case either expects exact bytes or expects an EncodeError that names the first thing the
// set cannot carry: a code point when the input is valid UTF-8, a byte when it is not (a lone
// 0xFF, or a sequence cut off after 0xE7 0x84).
TEST(LocaleTextTest, ConvertsOrNamesWhatTheCharacterSetCannotCarry) {
    struct Case {
        std::string text, charset;
        std::string bytes;  // empty: refused with `refusal`
        std::string refusal;
    } cases[] = {
        {"a b\r\n", "ANSI_X3.4-1968", "a b\r\n", ""},
        {"無法移動檔案\r\n", "BIG5", "\xb5L\xaak\xb2\xbe\xb0\xca\xc0\xc9\xae\xd7\r\n", ""},
        {"無法移動檔案", "UTF-8", "無法移動檔案", ""},
        // A stateful encoding returns to its initial state at the end.
        {"日本", "ISO-2022-JP", "\x1b$BF|K\\\x1b(B", ""},
        // More bytes out than in: the output grows.
        {std::string(1000, 'x'), "UTF-16LE", [] {
             std::string s;
             for (int i = 0; i < 1000; ++i) s += std::string("x\0", 2);
             return s;
         }(), ""},
        {"ok 無", "ANSI_X3.4-1968", "", "'ANSI_X3.4-1968' cannot represent the character U+7121"},
        {"a😀", "BIG5", "", "'BIG5' cannot represent the character U+1F600"},
        {"a\xff b", "UTF-8", "", "'UTF-8' cannot represent the byte 0xFF"},
        {"a\xe7\x84", "BIG5", "", "'BIG5' cannot represent the byte 0xE7"},
    };
    for (const Case& c : cases) {
        // Only the first 20 bytes of the text go into the trace, so the 1000-character case stays
        // short.
        SCOPED_TRACE(c.charset + ": " + c.text.substr(0, 20));
        if (c.refusal.empty()) {
            EXPECT_EQ(encode(c.text, c.charset), c.bytes);
        } else {
            // ADD_FAILURE is reached only when encode returns; an exception other than EncodeError
            // escapes the try and fails the test.
            try {
                encode(c.text, c.charset);
                ADD_FAILURE() << "not refused";
            } catch (const EncodeError& e) {
                EXPECT_EQ(std::string(e.what()), c.refusal);
            }
        }
    }
    // An unknown set name is a system_error, kept apart from EncodeError, which is only for text
    // the set cannot carry.
    EXPECT_THROW(encode("a", "NO-SUCH-CHARSET"), std::system_error);
}

TEST(LocaleTextTest, FollowsTheProcessLocale) {
    // The setlocale result is copied into a string because the next setlocale call may overwrite
    // the buffer it points to; the saved locale is put back at the end.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(charset(), "UTF-8");
    EXPECT_EQ(encode_for_locale("無"), "無");
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    // The plain C locale reports its ASCII set under this name, so the same character that passed
    // under C.UTF-8 is refused.
    EXPECT_EQ(charset(), "ANSI_X3.4-1968");
    EXPECT_THROW(encode_for_locale("無"), EncodeError);
    std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
}  // namespace vantrel::locale_text

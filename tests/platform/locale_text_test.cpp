// The error log's text in the locale's character set.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/locale_text.h"

namespace vantrel::locale_text {
namespace {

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
        SCOPED_TRACE(c.charset + ": " + c.text.substr(0, 20));
        if (c.refusal.empty()) {
            EXPECT_EQ(encode(c.text, c.charset), c.bytes);
        } else {
            try {
                encode(c.text, c.charset);
                ADD_FAILURE() << "not refused";
            } catch (const EncodeError& e) {
                EXPECT_EQ(std::string(e.what()), c.refusal);
            }
        }
    }
    EXPECT_THROW(encode("a", "NO-SUCH-CHARSET"), std::system_error);
}

TEST(LocaleTextTest, FollowsTheProcessLocale) {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(charset(), "UTF-8");
    EXPECT_EQ(encode_for_locale("無"), "無");
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    EXPECT_EQ(charset(), "ANSI_X3.4-1968");
    // Plain ASCII could carry none of the program's own text: UTF-8 there.
    EXPECT_EQ(system_charset(), "UTF-8");
    EXPECT_EQ(encode_for_locale("無"), "無");
    std::setlocale(LC_CTYPE, before.c_str());
}

TEST(LocaleTextTest, DecodesAndShowsWhatTheCharacterSetCannotRead) {
    struct Case {
        std::string bytes, charset, text;
    } cases[] = {
        {"\xb5L\xaak\xb2\xbe\xb0\xca\xc0\xc9\xae\xd7", "BIG5", "無法移動檔案"},
        {"a\xff\xb5L", "BIG5", "a\xEF\xBF\xBD無"},  // no Big5 character starts with 0xFF
        {"\xb5L\xb5", "BIG5", "無\xEF\xBF\xBD"},    // cut short at the end
        {"a\xff", "UTF-8", "a\xEF\xBF\xBD"},
        {"\x1b$BF|K\\\x1b(B", "ISO-2022-JP", "日本"},
        {std::string(600, 'x'), "BIG5", std::string(600, 'x')},  // more than one round of output
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes, c.charset), c.text) << c.charset << ": " << c.text;
    EXPECT_THROW(decode("a", "NO-SUCH-CHARSET"), std::system_error);
}

// File names in the system's spelling: bytes unchanged where that is UTF-8,
// also those that are not UTF-8; converted both ways elsewhere.
TEST(LocaleTextTest, FileNamesTakeTheSystemsSpelling) {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    const std::string names[] = {"\xF0\x9F\x93\x9A書", "\xff\xfe", "plain"};
    for (const char* locale : {"C.UTF-8", "C"}) {
        ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr);
        for (const std::string& name : names) {
            EXPECT_EQ(file_name_for_system(name), name) << locale;
            EXPECT_EQ(file_name_text(name), name) << locale;
        }
    }
    // A Big5 locale where one is installed (or generated, with LOCPATH).
    if (std::setlocale(LC_CTYPE, "zh_TW.BIG5")) {
        EXPECT_EQ(system_charset(), "BIG5");
        EXPECT_EQ(file_name_for_system("書/無"), "\xae\xd1/\xb5L");
        EXPECT_EQ(file_name_text("\xae\xd1/\xb5L"), "書/無");
        EXPECT_THROW(file_name_for_system("\xF0\x9F\x93\x9A"), EncodeError);
    }
    std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
}  // namespace vantrel::locale_text

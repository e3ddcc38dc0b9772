/*
 * Checks base64 encode and decode: the standard alphabet with padding, a round trip over every
 * byte value and length, decoding that skips characters outside the alphabet and stops after
 * complete padding, and errors when the data cannot end cleanly.
 */
#include "support/base64.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::base64 {
namespace {

struct Pair {
    std::string_view bytes;
    std::string_view text;
};

TEST(Base64, EncodesWithTheStandardAlphabetAndPadding) {
    const Pair cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
    };
    for (const Pair& c : cases) {
        EXPECT_EQ(encode(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, DecodesWhatItEncodesForEveryByteAndLength) {
    std::string all;
    // Bytes run from 255 down to 0, and every prefix length from 0 to 256 is tried, so every byte
    // value and each remainder of length modulo 3 is covered.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(255 - i);
    for (std::size_t n = 0; n <= all.size(); ++n) {
        const std::string bytes = all.substr(0, n);
        ASSERT_EQ(decode(encode(bytes)), bytes) << n;
    }
}

TEST(Base64, SkipsCharactersOutsideTheAlphabetAndStopsAtCompletePadding) {
    const Pair cases[] = {
        {"hi", "a G\tk\r="},         // blanks and controls
        {"hi", "a!G*k-=_"},          // punctuation
        {"hi", "=aGk="},             // padding where none can fit is a stray character
        {"hi", "aGk=YWJj"},          // the padding ends the data
        {"hello", "aGVsbG8=\"x\""},  // so does it before quotes and more
        {"", "!!!"},
    };
    for (const Pair& c : cases) EXPECT_EQ(decode(c.text), c.bytes) << c.text;
}

TEST(Base64, FailsWhenThePaddingDoesNotFit) {
    // Each text leaves an incomplete group. A single leftover character, as in "a" or "YWJjZ",
    // cannot hold a byte, and "Zg=" lacks its second padding character.
    for (const std::string_view text : {"aGk", "a", "aG=", "Zg=", "aGVsbG8", "YWJjZ", "Y!W"}) {
        EXPECT_THROW(decode(text), std::runtime_error) << text;
    }
}

}  // namespace
}  // namespace vantrel::base64

#pragma once
// Strict UTF-8, the one reading of it in the program: no overlong forms, no
// surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The offset of the first byte that does not begin a whole, valid character,
// or std::string_view::npos when every byte is part of one.
size_t first_invalid_utf8(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) { return first_invalid_utf8(bytes) == std::string_view::npos; }

// The quick check for the usual text, inline for the configuration reader's
// line loop: true when `bytes` holds only ASCII and whole characters of two
// or three bytes whose lead byte has no special range for the next one (not
// E0 or ED), which is always valid. False says nothing: first_invalid_utf8
// then decides, and finds the fault.
inline bool is_plain_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        unsigned c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= n || (s[i + 1] & 0xC0) != 0x80) return false;
            i += 2;
        } else if (c >= 0xE1 && c <= 0xEF && c != 0xED) {
            if (i + 2 >= n || (s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80) return false;
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

struct Utf8Char {
    char32_t code;
    size_t length;  // in bytes
};

// The valid character that starts at `at`, or nothing when none does.
std::optional<Utf8Char> utf8_char_at(std::string_view bytes, size_t at);

// Appends the UTF-8 form of `code` (at most U+10FFFF). A surrogate gets the
// three bytes strict UTF-8 refuses; only Tcl's form of text has use for them.
void append_utf8(std::string& out, char32_t code);

}  // namespace vantrel

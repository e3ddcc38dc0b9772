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

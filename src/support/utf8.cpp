#include "support/utf8.h"

#include <cstdint>
#include <cstring>

namespace vantrel {

namespace {

// What a lead byte asks of the bytes after it: how many there are and the
// range of the first one (the narrower ranges exclude overlong forms,
// surrogates and values past U+10FFFF). A length of 0: no valid lead.
struct Lead {
    size_t length;
    unsigned char lo, hi;
};

Lead lead_of(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// The length of the valid character at s[i], or 0.
size_t valid_length(const unsigned char* s, size_t n, size_t i) {
    const Lead lead = lead_of(s[i]);
    if (lead.length <= 1) return lead.length;
    if (n - i < lead.length) return 0;
    if (s[i + 1] < lead.lo || s[i + 1] > lead.hi) return 0;
    for (size_t k = 2; k < lead.length; ++k)
        if ((s[i + k] & 0xC0) != 0x80) return 0;
    return lead.length;
}

}  // namespace

size_t first_invalid_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t length = valid_length(s, n, i);
        if (length == 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

std::optional<Utf8Char> utf8_char_at(std::string_view bytes, size_t at) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    if (at >= bytes.size()) return std::nullopt;
    const size_t length = valid_length(s, bytes.size(), at);
    if (length == 0) return std::nullopt;
    char32_t code = length == 1 ? s[at] : s[at] & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (s[at + k] & 0x3F);
    return Utf8Char{code, length};
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace vantrel

/*
 * Converts between real UTF-8 and Tcl's form while keeping the common case a plain copy: the two
 * differs checks scan, eight bytes at a time, for the few bytes that can start a difference, and
 * each converter returns its input unchanged when none is there.
 */
#include "tk/tcl_text.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "support/utf8.h"

namespace vantrel::tk {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Nonzero exactly when some byte of w is zero; XOR with b repeated in all eight bytes turns each
// byte equal to b into zero.
bool has_zero_byte(uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; }
bool has_byte(uint64_t w, unsigned char b) { return has_zero_byte(w ^ (kOnes * b)); }

// Whether any byte of `text` satisfies `hit`, eight bytes at a time while
// `word_may_hit` rules words out.
template <class WordTest, class ByteTest>
bool any_byte(std::string_view text, WordTest word_may_hit, ByteTest hit) {
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        // A word hit only ends the fast scan; the byte loop then decides from that word onward, so
        // a word test may say yes too often but must never miss a byte that hits.
        if (word_may_hit(w)) break;
    }
    for (; i < text.size(); ++i)
        if (hit(static_cast<unsigned char>(text[i]))) return true;
    return false;
}

unsigned byte(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The surrogate (0xD800..0xDFFF) encoded in the three bytes at s[i], if any.
std::optional<char32_t> surrogate_at(std::string_view s, size_t i) {
    if (i + 3 > s.size() || byte(s, i) != 0xED) return std::nullopt;
    const unsigned b1 = byte(s, i + 1), b2 = byte(s, i + 2);
    if (b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return std::nullopt;
    // ED A0 BD gives 0xD83D and ED B3 9A gives 0xDCDA.
    return static_cast<char32_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

}  // namespace

bool utf8_form_differs(std::string_view tcl_form) {
    return any_byte(
        tcl_form, [](uint64_t w) { return has_byte(w, 0xC0) || has_byte(w, 0xED); },
        [](unsigned char c) { return c == 0xC0 || c == 0xED; });
}

bool tcl_form_differs(std::string_view utf8) {
    // Bytes F0..FF are those with all four high bits set.
    return any_byte(
        utf8, [](uint64_t w) { return has_zero_byte(w) || has_zero_byte(~w & (kOnes * 0xF0)); },
        [](unsigned char c) { return c == 0 || c >= 0xF0; });
}

std::string utf8_from_tcl(std::string_view s) {
    if (!utf8_form_differs(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (byte(s, i) == 0xC0 && i + 1 < s.size() && byte(s, i + 1) == 0x80) {
            out += '\0';
            i += 2;
            continue;
        }
        const std::optional<char32_t> high = surrogate_at(s, i);
        if (high && *high < 0xDC00) {
            const std::optional<char32_t> low = surrogate_at(s, i + 3);
            if (low && *low >= 0xDC00) {
                // For the pair above: 0x10000 + (0x3D << 10) + 0xDA = U+1F4DA. A high surrogate
                // with no low one after it falls through and is copied byte by byte.
                append_utf8(out, 0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00));
                i += 6;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

std::string tcl_from_utf8(std::string_view s) {
    if (!tcl_form_differs(s)) return std::string(s);
    std::string out;
    // Room for four-byte characters growing to six bytes each.
    out.reserve(s.size() + s.size() / 2);
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '\0') {
            out += "\xC0\x80";
            ++i;
            continue;
        }
        if (byte(s, i) >= 0xF0) {
            if (const std::optional<Utf8Char> c = utf8_char_at(s, i)) {
                // U+1F4DA gives v = 0xF4DA, so 0xD800 + 0x3D and 0xDC00 + 0xDA, the pair decoded
                // above.
                const char32_t v = c->code - 0x10000;
                append_utf8(out, 0xD800 + (v >> 10));
                append_utf8(out, 0xDC00 + (v & 0x3FF));
                i += c->length;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

}  // namespace vantrel::tk

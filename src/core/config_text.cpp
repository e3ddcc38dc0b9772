/*
 * Validates and reshapes configuration text. check_utf8 throws on the first bad byte and reports
 * its offset. The line-end functions rebuild the text line by line and put one chosen end wherever
 * a line had one. Trimming matches White_Space characters as raw byte patterns one to three bytes
 * long, so it relies on the text already being valid UTF-8. excerpt shortens long text for
 * messages without splitting a character.
 */
#include "core/config_text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/text_lines.h"
#include "support/utf8.h"

namespace vantrel {

void check_utf8(std::string_view bytes, size_t base) {
    const size_t at = first_invalid_utf8(bytes);
    if (at == std::string_view::npos) return;
    // The fixed text, two hex digits and any size_t offset fit in 96 bytes, and snprintf truncates
    // rather than overruns if they did not.
    char text[96];
    // The offset is reported in whole-text terms: a chunk starting at base 100 with a bad byte at
    // index 3 reports offset 103.
    std::snprintf(text, sizeof text, "not valid UTF-8: byte 0x%02x at offset %zu",
                  static_cast<unsigned>(static_cast<unsigned char>(bytes[at])), base + at);
    throw ConfigEncodingError(text);
}

namespace {

// Each line with `end` in place of its own line end, if it had one.
std::string with_line_ends(std::string_view text, std::string_view end, size_t reserve) {
    std::string out;
    out.reserve(reserve);
    for_each_line(text, [&](const TextLine& line) {
        out += line.text;
        // A last line with no end gets none, so "a\r\nb" becomes "a\nb" and never gains a trailing
        // LF.
        if (!line.end.empty()) out += end;
    });
    return out;
}

}  // namespace

std::string normalize_line_ends(std::string_view text) { return with_line_ends(text, "\n", text.size()); }

std::string to_crlf(std::string_view text) {
    // Each line end can grow by one byte; the extra size/16 + 2 guesses about one end per 16 bytes
    // (160 bytes reserve 172), and longer output simply reallocates.
    return with_line_ends(text, "\r\n", text.size() + text.size() / 16 + 2);
}

namespace {

// Length of the White_Space character starting at s[i], or 0.
size_t space_at(std::string_view s, size_t i) {
    // Bytes past the end read as 0, which matches no continuation byte, so a sequence cut short at
    // the end is never taken as white space.
    auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    unsigned c = b(0);
    // TAB, LF, VT, FF, CR and SPACE.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;                    // U+0085, U+00A0
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                       // U+1680
    if (c == 0xE2 && b(1) == 0x80) {  // U+2000-200A, U+2028, U+2029, U+202F
        unsigned t = b(2);
        if ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF) return 3;
    }
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                       // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                       // U+3000
    return 0;
}

// Length of the White_Space character ending at s[end-1], or 0.
size_t space_before(std::string_view s, size_t end) {
    // Tries each length ending exactly at end. For "x\xC2\xA0" with end 3, length 1 finds the lone
    // 0xA0 (no match) and length 2 finds C2 A0, giving 2.
    for (size_t len = 1; len <= 3 && len <= end; ++len)
        if (space_at(s, end - len) == len) return len;
    return 0;
}

}  // namespace

std::string_view strip_white_space(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end) {
        size_t len = space_at(text.substr(0, end), begin);
        if (len == 0) break;
        begin += len;
    }
    while (end > begin) {
        // Only the kept span is passed, so a match can never borrow bytes that the leading loop
        // already stripped.
        size_t len = space_before(text.substr(begin, end - begin), end - begin);
        if (len == 0) break;
        end -= len;
    }
    return text.substr(begin, end - begin);
}

std::string_view excerpt(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace vantrel

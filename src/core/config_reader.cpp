#include "core/config_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <utility>

namespace vantrel {

namespace {

ConfigFormatError format_error(size_t line, const char* what, std::string_view text) {
    std::string message = "configuration line " + std::to_string(line) + " " + what + ": ";
    message += excerpt(text);
    return ConfigFormatError(message);
}

[[noreturn]] void bad_line(size_t line, const char* what, std::string_view text) {
    throw format_error(line, what, text);
}

#if defined(__SSE2__)
// Sixteen bytes at a time: lines are short, so every scan must be cheap.
constexpr size_t kBlock = 16;

// Bit i set when byte i of the block at p is one of Cs.
template <char... Cs>
inline uint32_t block_mask(const char* p) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, _mm_set1_epi8(Cs)))), ...);
    return static_cast<uint32_t>(_mm_movemask_epi8(hit));
}
// Bit i set when byte i of the block at p is above 0x7F.
inline uint32_t high_mask(const char* p) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
#endif

// Position of the first of the characters Cs in text at or after `from`, or npos.
template <char... Cs>
size_t find_any(std::string_view text, size_t from) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = from;
#if defined(__SSE2__)
    for (; i + kBlock <= n; i += kBlock)
        if (uint32_t hit = block_mask<Cs...>(p + i)) return i + static_cast<size_t>(std::countr_zero(hit));
#endif
    for (; i < n; ++i)
        if (((p[i] == Cs) || ...)) return i;
    return std::string_view::npos;
}

// End of the line that starts at `from`: its first CR or LF, or the end of
// the text. Sets `wide` when the line holds a byte above 0x7F.
size_t line_end(std::string_view text, size_t from, bool& wide) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = from;
#if defined(__SSE2__)
    for (; i + kBlock <= n; i += kBlock) {
        uint32_t high = high_mask(p + i);
        if (uint32_t hit = block_mask<'\n', '\r'>(p + i)) {
            int at = std::countr_zero(hit);
            if (high & ((uint32_t{1} << at) - 1)) wide = true;
            return i + static_cast<size_t>(at);
        }
        if (high) wide = true;
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '\n' || p[i] == '\r') return i;
        if (static_cast<unsigned char>(p[i]) & 0x80) wide = true;
    }
    return n;
}

// The text after the line's one ">"; any other count of ">" is an error.
std::string_view after_only_gt(std::string_view line, size_t line_no) {
    size_t gt = find_any<'>'>(line, 0);
    if (gt == std::string_view::npos || find_any<'>'>(line, gt + 1) != std::string_view::npos)
        bad_line(line_no, "needs exactly one \">\"", line);
    return line.substr(gt + 1);
}

// `text` without braces and, with `quotes`, without double quotes.
std::string without_braces(std::string_view text, bool quotes) {
    auto next = [&](size_t from) { return quotes ? find_any<'{', '}', '"'>(text, from) : find_any<'{', '}'>(text, from); };
    size_t at = next(0);
    if (at == std::string_view::npos) return std::string(text);
    // The usual value: one pair of braces around it and nothing else to drop.
    if (at == 0 && text.size() >= 2 && text.back() == '}' && next(1) == text.size() - 1)
        return std::string(text.substr(1, text.size() - 2));
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    for (; at != std::string_view::npos; at = next(start)) {
        out.append(text.data() + start, at - start);
        start = at + 1;
    }
    out.append(text.data() + start, text.size() - start);
    return out;
}

std::string cleaned_value(std::string_view line, size_t line_no) {
    return without_braces(after_only_gt(line, line_no), true);
}

bool starts(std::string_view line, std::string_view prefix) { return line.starts_with(prefix); }

}  // namespace

ConfigRead parse_config(std::string_view bytes, const ConfigStart& start, BooksDict* catalogue) {
    ConfigRead read;
    ConfigValues& values = read.values;
    values.background_color = start.background_color;
    values.tool_bar_color = start.tool_bar_color;

    // Line pass: each of LF, CR LF and a lone CR ends a line. Book values are
    // split here too, but a bad one only counts once every line has passed.
    std::vector<std::string>& names = values.book_name_list;
    std::vector<std::string>& paths = values.book_executable_list;
    std::optional<ConfigFormatError> bad_book;
    const char* data = bytes.data();
    const size_t n = bytes.size();
    size_t pos = 0, line_no = 0;
    while (pos < n) {
        ++line_no;
        // A line end cannot fall inside a character, so checking line by line
        // is checking the whole text; lines of ASCII need no check.
        bool wide = false;
        size_t end = line_end(bytes, pos, wide);
        std::string_view line(data + pos, end - pos);
        if (wide) check_utf8(line, pos);
        pos = end + 1;
        if (end < n && data[end] == '\r' && pos < n && data[pos] == '\n') ++pos;

        if (line.empty() || line[0] == '#') continue;
        if (line[0] == 'A') {
            if (starts(line, "Add")) {
                // One scan for a second ">" and for the "~" of the value.
                size_t gt = find_any<'>'>(line, 0), tilde = std::string_view::npos;
                if (gt == std::string_view::npos) bad_line(line_no, "needs exactly one \">\"", line);
                bool tildes_ok = true;
                for (size_t at = find_any<'>', '~'>(line, gt + 1); at != std::string_view::npos;
                     at = find_any<'>', '~'>(line, at + 1)) {
                    if (line[at] == '>') bad_line(line_no, "needs exactly one \">\"", line);
                    if (tilde == std::string_view::npos)
                        tilde = at;
                    else
                        tildes_ok = false;
                }
                if (bad_book) continue;
                if (tilde == std::string_view::npos || !tildes_ok) {
                    bad_book = format_error(line_no, "needs exactly one \"~\" after \">\"", line);
                    continue;
                }
                names.push_back(without_braces(line.substr(gt + 1, tilde - gt - 1), false));
                paths.push_back(without_braces(line.substr(tilde + 1), true));
            } else if (starts(line, "AutoOpen")) {
                read.auto_open_lines.emplace_back(line);
            }
        } else if (line[0] == 'S') {
            if (starts(line, "SetBackgroundColor"))
                values.background_color = cleaned_value(line, line_no);
            else if (starts(line, "SetBackground"))
                values.background_path = cleaned_value(line, line_no);
            else if (starts(line, "SetToolBarColor>"))
                values.tool_bar_color = cleaned_value(line, line_no);
            else if (starts(line, "SetMainOptionsColor>"))
                read.main_options_color = cleaned_value(line, line_no);
        }
    }

    // Book pass: the books before a bad book value reach the catalogue.
    if (catalogue)
        for (size_t i = 0; i < names.size(); ++i) catalogue->set(names[i], BookInfo{paths[i]});
    if (bad_book) throw *bad_book;
    return read;
}

}  // namespace vantrel

/*
 * The reader splits the text into lines on CRLF, lone CR or LF, checks each line's UTF-8 first,
 * and then sorts it by prefix. Book lines fill names and paths, comments and empty lines are
 * skipped, "AutoOpen" lines are kept whole, and four "Set" prefixes each assign one value.
 * Encoding errors and wrong ">" counts return at once. A wrong "~" count is remembered, later book
 * values are skipped, and the error is reported only after the rest of the file passed. The
 * catalogue is filled with reference_set only at the end, so an early return leaves it unchanged.
 */
#pragma once
// A plain reader of config.ini, written for clarity alone, and a plain
// catalogue: what the tuned reader and the open-addressing catalogue are
// checked against.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/utf8.h"

namespace vantrel::testing {

struct ReferenceRead {
    std::vector<std::string> names, paths, schedule;
    std::optional<std::string> background_path, background_color, main_options_color;
    std::string tool_bar_color;
    // Set when the read fails: "encoding" or "format", and the message.
    std::optional<std::pair<std::string, std::string>> error;
};

// Book name to path in the order names first appeared; a repeated name
// replaces its path in place.
using ReferenceCatalogue = std::vector<std::pair<std::string, std::string>>;

// A linear scan, so each call costs one pass over the catalogue; it is fine for test sizes.
inline void reference_set(ReferenceCatalogue& catalogue, const std::string& name, const std::string& path) {
    for (auto& [n, p] : catalogue)
        if (n == name) {
            p = path;
            return;
        }
    catalogue.emplace_back(name, path);
}

inline ReferenceRead reference_parse(std::string_view text, std::optional<std::string> background_color,
                                     std::string tool_bar_color, ReferenceCatalogue* catalogue) {
    ReferenceRead r;
    r.background_color = std::move(background_color);
    r.tool_bar_color = std::move(tool_bar_color);
    auto drop = [](std::string_view s, std::string_view chars) {
        std::string out;
        for (char c : s)
            if (chars.find(c) == std::string_view::npos) out += c;
        return out;
    };
    auto count = [](std::string_view s, char c) { return static_cast<size_t>(std::count(s.begin(), s.end(), c)); };
    // Cuts at 200 bytes, then steps back over continuation bytes (10xxxxxx) so no character is
    // split. For example, with a 3-byte character at offsets 199 to 201, cut goes from 200 to 199
    // and the character is dropped whole.
    auto message = [](size_t line_no, const char* what, std::string_view line) {
        size_t cut = line.size() <= 200 ? line.size() : 200;
        while (cut < line.size() && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        return "configuration line " + std::to_string(line_no) + " " + what + ": " + std::string(line.substr(0, cut));
    };
    std::optional<std::string> bad_book;
    size_t start = 0, line_no = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const size_t line_start = start;
        // CRLF counts as one break and a lone CR or LF as one each, so "\r\r" yields an empty
        // line. At the end of the text compare fails, start passes size and the loop ends.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++line_no;
        for (size_t i = 0; i < line.size();) {
            const unsigned c = static_cast<unsigned char>(line[i]);
            // The length the lead byte announces; 0 for a byte that leads nothing.
            const size_t len = c < 0x80                ? 1
                               : c >= 0xC2 && c <= 0xDF ? 2
                               : c >= 0xE0 && c <= 0xEF ? 3
                               : c >= 0xF0 && c <= 0xF4 ? 4
                                                        : 0;
            // The slice catches overlong and surrogate forms and sequences cut short by the line
            // end (substr clamps). The offset counts from the start of the whole text, not the
            // line.
            if (len == 0 || !is_valid_utf8(line.substr(i, len))) {
                char m[96];
                std::snprintf(m, sizeof m, "not valid UTF-8: byte 0x%02x at offset %zu", c, line_start + i);
                r.error = {"encoding", m};
                return r;
            }
            i += len;
        }
        // Tested before the comment check, so any line starting "Add", such as "Addendum", is a
        // book line.
        if (line.starts_with("Add")) {
            if (count(line, '>') != 1) {
                r.error = {"format", message(line_no, "needs exactly one \">\"", line)};
                return r;
            }
            // After a bad book, later book lines still get their ">" count checked, and a failure
            // there returns first.
            if (bad_book) continue;
            const std::string_view value = line.substr(line.find('>') + 1);
            if (count(value, '~') != 1) {
                bad_book = message(line_no, "needs exactly one \"~\" after \">\"", line);
                continue;
            }
            const size_t tilde = value.find('~');
            // Names lose only braces; paths also lose quotes.
            r.names.push_back(drop(value.substr(0, tilde), "{}"));
            r.paths.push_back(drop(value.substr(tilde + 1), "{}\""));
        } else if (line.empty() || line[0] == '#') {
        } else if (line.starts_with("AutoOpen")) {
            r.schedule.emplace_back(line);
        } else {
            std::optional<std::string>* field = nullptr;
            // tool_bar_color is a plain string, so the value goes through this local optional and
            // is copied at 672.
            std::optional<std::string> tool_bar;
            // "SetBackgroundColor" must be tested before its prefix "SetBackground". The last two
            // keys include ">", so "SetToolBar>" and "SetToolBarColorX>" match nothing.
            if (line.starts_with("SetBackgroundColor")) field = &r.background_color;
            else if (line.starts_with("SetBackground")) field = &r.background_path;
            else if (line.starts_with("SetToolBarColor>")) field = &tool_bar;
            else if (line.starts_with("SetMainOptionsColor>")) field = &r.main_options_color;
            // Lines with no known key are ignored without any format check.
            if (!field) continue;
            if (count(line, '>') != 1) {
                r.error = {"format", message(line_no, "needs exactly one \">\"", line)};
                return r;
            }
            *field = drop(line.substr(line.find('>') + 1), "{}\"");
            if (tool_bar) r.tool_bar_color = *tool_bar;
        }
    }
    // Runs only when no early return happened, including when a bad book is pending, so books
    // before it are stored.
    if (catalogue)
        for (size_t i = 0; i < r.names.size(); ++i) reference_set(*catalogue, r.names[i], r.paths[i]);
    if (bad_book) r.error = {"format", *bad_book};
    return r;
}

}  // namespace vantrel::testing

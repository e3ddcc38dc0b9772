/*
 * Builds and reads the config's one-line records: a book line "Add>{name}~{path}" and a
 * key{"value"} line, and checks that text fits in them. The checks keep out the marks the format
 * itself uses, so a name or path that goes in comes back out unchanged.
 */
#include "core/config_lines.h"

#include <stdexcept>

#include "support/utf8.h"

namespace vantrel {

namespace {

std::string without_any(std::string_view text, std::string_view dropped) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (dropped.find(c) == std::string_view::npos) out += c;
    return out;
}

// `text` with every `what` taken out, in one pass from the left.
std::string without(std::string_view text, std::string_view what) {
    // For example, without("Add>Add>x", "Add>") gives "x"; matches never overlap.
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(what, pos)) != std::string_view::npos; pos = hit + what.size())
        out += text.substr(pos, hit - pos);
    out += text.substr(pos);
    return out;
}

}  // namespace

bool book_line_text_ok(std::string_view name, std::string_view path) {
    // A name may not hold '~', so a line made here has exactly the one tilde that
    // book_name_of_line looks for. A path may not hold '"' either, because path_value removes
    // quotes.
    return name.find_first_of(">~\r\n{}") == std::string_view::npos &&
           path.find_first_of(">~\r\n{}\"") == std::string_view::npos && is_valid_utf8(name) && is_valid_utf8(path);
}

std::string book_line(std::string_view name, std::string_view path) {
    if (!book_line_text_ok(name, path))
        throw std::invalid_argument("a book name or path holds text that a book line cannot carry");
    std::string line = "Add>{";
    line += name;
    line += "}~{";
    line += path;
    line += "}";
    return line;
}

std::string name_value(std::string_view text) { return without_any(text, "{}"); }

std::string path_value(std::string_view text) { return without_any(text, "{}\""); }

std::optional<std::string> book_name_of_line(std::string_view stripped) {
    std::string value = without(stripped, "Add>");
    size_t tilde = value.find('~');
    // No tilde, or more than one, means the line is no book line; "{a}~{b}" splits at position 3
    // and gives "a".
    if (tilde == std::string::npos || value.find('~', tilde + 1) != std::string::npos) return std::nullopt;
    return name_value(std::string_view(value).substr(0, tilde));
}

std::string quoted_line(std::string_view key, std::string_view value) {
    std::string line(key);
    line += "{\"";
    line += value;
    line += "\"}";
    return line;
}

bool picture_line_text_ok(std::string_view path) {
    return path.find_first_of(">\r\n{}\"") == std::string_view::npos && is_valid_utf8(path);
}

bool line_text_ok(std::string_view line) {
    return line.find_first_of("\r\n") == std::string_view::npos && is_valid_utf8(line);
}

}  // namespace vantrel

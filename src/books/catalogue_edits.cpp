// The open-book window's two edits of the book list: one appends a book line
// to config.ini, the other takes a book out of the catalogue and the file.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "books/open_book.h"
#include "core/config_file.h"
#include "core/config_writers.h"
#include "core/globals.h"
#include "core/tessary.h"

namespace vantrel {

namespace {

// The lines of `text`, each with its line end (the last one without, when the
// text does not end with a line break).
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// `text` with every `what` taken out, in one pass from the left.
std::string without(std::string_view text, std::string_view what) {
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(what, pos)) != std::string_view::npos; pos = hit + what.size())
        out += text.substr(pos, hit - pos);
    out += text.substr(pos);
    return out;
}

// The book name of a stripped line that starts with "Add", as the reader
// takes it from a standard book line; nothing when the value does not split
// into name and path.
std::optional<std::string> book_name_of(std::string_view stripped) {
    std::string value = without(stripped, "Add>");
    size_t tilde = value.find('~');
    if (tilde == std::string::npos || value.find('~', tilde + 1) != std::string::npos) return std::nullopt;
    std::string name;
    for (char c : std::string_view(value).substr(0, tilde))
        if (c != '{' && c != '}') name += c;
    return name;
}

}  // namespace

bool OpenBook::add_book(const std::string& book_name, const std::string& book_path) {
    if (book_name.empty() || book_path.empty()) return false;
    // Such a line would make every later read of the file fail, start-up included.
    if (!accept_book_line(book_name, book_path)) return false;
    tessary.create_config();
    std::string text = read_config_text(globals::config);
    text += '\n';
    text += book_line(book_name, book_path);
    write_config_text(globals::config, text);
    info_line("[info]新增 " + book_name + " 到配置檔案");
    return true;
}

bool OpenBook::del_book(const std::string& book_name) {
    if (!books_dict.erase(book_name)) return false;
    const std::string text = read_config_text(globals::config);
    const std::vector<std::string_view> lines = lines_of(text);

    std::unordered_set<std::string_view> doomed;  // stripped texts of the book's lines
    for (std::string_view line : lines) {
        if (line.starts_with('#')) continue;
        std::string_view stripped = strip_white_space(line);
        if (!stripped.starts_with("Add")) continue;
        std::optional<std::string> name = book_name_of(stripped);
        if (name && *name == book_name) doomed.insert(stripped);
    }

    // A line is reported at the position of the first line just like it.
    std::unordered_map<std::string_view, size_t> first_position;
    for (size_t i = 0; i < lines.size(); ++i) first_position.try_emplace(lines[i], i);

    std::string kept;
    kept.reserve(text.size());
    for (std::string_view line : lines) {
        if (doomed.contains(strip_white_space(line))) {
            info_line("[info]刪除: " + std::string(line) + " 在第" + std::to_string(first_position.at(line)) + "行");
        } else {
            kept += line;
        }
    }
    write_config_text(globals::config, kept);
    return true;
}

}  // namespace vantrel

// The open-book window's two edits of the book list: one appends a book line
// to config.ini, the other takes a book out of the catalogue and the file.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "books/open_book.h"
#include "core/config_file.h"
#include "core/config_lines.h"
#include "core/config_writers.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "support/console.h"

namespace vantrel {

bool OpenBook::add_book(const std::string& book_name, const std::string& book_path) {
    if (book_name.empty() || book_path.empty()) return false;
    // Such a line would make every later read of the file fail, start-up included.
    if (!accept_book_line(book_name, book_path)) return false;
    tessary.create_config();
    append_config_lines(globals::config, {book_line(book_name, book_path)});
    console::say("[info]新增 " + book_name + " 到配置檔案");
    return true;
}

bool OpenBook::del_book(const std::string& book_name) {
    if (!books_dict.erase(book_name)) return false;
    // Equal lines go together, so the first line just like a removed one is
    // itself removed: a line is reported at the position of that first one.
    std::unordered_map<std::string, size_t> first_position;
    remove_config_lines_if(
        globals::config,
        [&](std::string_view line) {
            if (line.starts_with('#')) return false;
            std::string_view stripped = strip_white_space(line);
            if (!stripped.starts_with("Add")) return false;
            std::optional<std::string> name = book_name_of_line(stripped);
            return name && *name == book_name;
        },
        [&](std::string_view line, size_t index) {
            const size_t first = first_position.try_emplace(std::string(line), index).first->second;
            console::say("[info]刪除: " + std::string(line) + " 在第" + std::to_string(first) + "行");
        });
    return true;
}

}  // namespace vantrel

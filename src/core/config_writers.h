#pragma once
// What every writer of config.ini shares: the book line and the check that
// keeps a line the reader cannot parse out of the file.

#include <string>
#include <string_view>

namespace vantrel {

// The reader splits book lines at ">" and "~" and ends lines at CR and LF, so
// a name or path holding any of them would make every later read fail. It
// also drops every "{" and "}", and from paths every double quote: a name or
// path holding those would come back as another one. A picture path for a
// quoted-value line follows the path rule.
bool book_line_text_ok(std::string_view name, std::string_view path);

inline constexpr std::string_view kBookLineRefusedTitle = "警告";
inline constexpr std::string_view kBookLineRefusedText =
    "電子書名稱或路徑不能包含 >、~、{、} 或換行，路徑也不能包含雙引號!";

// book_line_text_ok; when it fails, the warning box is shown (and false returned).
bool accept_book_line(std::string_view name, std::string_view path);

// "Add>{name}~{path}". Throws std::invalid_argument for text that
// book_line_text_ok refuses, so no caller can write such a line.
std::string book_line(std::string_view name, std::string_view path);

// `tk focus -force` on the window, on the UI thread.
void focus_force(const std::string& window);

// Writes a console line of the program.
void info_line(std::string_view text);

}  // namespace vantrel

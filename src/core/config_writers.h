#pragma once
// What every writer of config.ini shares: the box for a book line that the
// reader could not take back (the line kinds are in config_lines.h).

#include <string>
#include <string_view>

#include "core/config_lines.h"

namespace vantrel {

inline constexpr std::string_view kBookLineRefusedTitle = "警告";
inline constexpr std::string_view kBookLineRefusedText =
    "電子書名稱或路徑不能包含 >、~、{、} 或換行，路徑也不能包含雙引號!";

// book_line_text_ok; when it fails, the warning box is shown (and false returned).
bool accept_book_line(std::string_view name, std::string_view path);

// `tk focus -force` on the window, on the UI thread.
void focus_force(const std::string& window);

}  // namespace vantrel

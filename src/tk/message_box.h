#pragma once
// The toolkit's standard message boxes, usable from any thread: from another
// thread the box is shown by the UI thread while the caller waits for it.
// Without a running UI loop (start-up, hand-off) a box stands on a hidden
// root of its own.

#include <string>
#include <string_view>

namespace vantrel::tk {

enum class BoxKind { info, warning, error };

void show_message(BoxKind kind, std::string_view title, std::string_view text, std::string_view parent = {});
inline void show_info(std::string_view title, std::string_view text, std::string_view parent = {}) {
    show_message(BoxKind::info, title, text, parent);
}
inline void show_warning(std::string_view title, std::string_view text, std::string_view parent = {}) {
    show_message(BoxKind::warning, title, text, parent);
}
inline void show_error(std::string_view title, std::string_view text, std::string_view parent = {}) {
    show_message(BoxKind::error, title, text, parent);
}
// True for yes.
bool ask_yes_no(std::string_view title, std::string_view text, std::string_view parent = {});

}  // namespace vantrel::tk

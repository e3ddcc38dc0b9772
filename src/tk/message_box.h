#pragma once
// Message boxes laid out as the toolkit's standard ones, usable from any
// thread: from another thread the box is shown by the UI thread while the
// caller waits for it. Without a running UI loop (start-up, hand-off) a box
// stands on a hidden root of its own.
//
// They are not made by tk_messageBox: every tk_messageBox is named
// <parent>.__tk__messagebox and waits on the one variable ::tk::Priv(button),
// so a second box would destroy the first, and the first box to close would
// end the wait of every box open at the time. Each box here stands on a
// hidden root of its own and ends only its own wait.

#include <functional>
#include <string>
#include <string_view>

namespace vantrel::tk {

struct BoxRequest {
    std::string icon;  // "info", "warning", "error" or "question"
    std::string title, message;
    bool yes_no = false;  // "yes" and "no" buttons; otherwise "ok"
    std::string parent;   // the window it stands over; empty: the middle of the screen
    int timeout_ms = 0;   // closes by itself after this long; 0 for never
    // Told of a failure once the box's hidden root exists; the call then
    // answers as if the box was closed. Without it the failure is thrown.
    std::function<void(const std::string&)> on_failure;
};

// Shows the box and returns the name of the button chosen: "ok", "yes" or
// "no". A box closed otherwise (its close button, Escape, its timer) answers
// "ok" or "no".
std::string run_box(const BoxRequest& request);

// Puts the box up without waiting for it: returns once it stands (from
// another thread: once the UI thread has made it). `closed` runs on the UI
// thread with the answer once the box has closed, or has failed, or has gone
// with the interpreter. A failure before its hidden root exists is thrown; a
// later one goes to on_failure, or nowhere.
void start_box(const BoxRequest& request, std::function<void(const std::string&)> closed);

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

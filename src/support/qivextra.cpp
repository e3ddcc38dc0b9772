/*
 * Builds two small dialogs. Both message functions check the type, then hand the same kind of
 * request to the toolkit's box runner, one waiting for the box to close and one not. The input
 * window is built directly from Tcl commands on the UI thread's interpreter.
 */
#include "support/qivextra.h"

#include <algorithm>
#include <string_view>

#include "support/console.h"
#include "support/dialog_style.h"
#include "tk/interp.h"
#include "tk/message_box.h"
#include "tk/ui_thread.h"

namespace vantrel {

namespace {

tk::BoxRequest box_request(const std::string& message, const std::string& title, const std::string& type,
                           int timeout) {
    tk::BoxRequest request;
    request.icon = type;
    request.title = title;
    request.message = message;
    // A zero or negative time closes the box at once, as `after` does.
    request.timeout_ms = std::max(timeout, 1);
    // A failure the box runner reports is printed on the console as a [qiv] line.
    request.on_failure = [](const std::string& what) { console::say("[qiv]Exception: " + what); };
    return request;
}

bool known_type(const std::string& type) {
    if (type == "info" || type == "warning" || type == "error") return true;
    // An unknown type is reported on the console and nothing is shown.
    console::say("[qiv]Unknown usage. Use type 'info' or 'warning' or 'error' not " + type);
    return false;
}

}  // namespace

void qiv_message_with_timeout(const std::string& message, const std::string& title, const std::string& type,
                              int timeout) {
    if (!known_type(type)) return;
    tk::run_box(box_request(message, title, type, timeout));
}

void qiv_start_message_with_timeout(const std::string& message, const std::string& title, const std::string& type,
                                    int timeout, std::function<void()> closed) {
    if (!known_type(type)) {
        // closed still runs here, so a caller that waits for it is not left waiting when no box
        // appears.
        if (closed) closed();
        return;
    }
    tk::start_box(box_request(message, title, type, timeout), [closed](const std::string&) {
        if (closed) closed();
    });
}

void qiv_input_window(const std::string& main_window, const std::string& string_var, const std::string& title,
                      const std::string& input_info, const std::string& send_info) {
    tk::Interp& tcl = tk::UiThread::interp();
    const std::string w = tcl.new_window_path(main_window, "input_window");
    tcl("toplevel", w);
    tcl("wm", "title", w, title);
    tcl("wm", "geometry", w, "400x200");
    tcl("wm", "resizable", w, 0, 0);
    // The grab sends the application's pointer and key input to this window until it is destroyed.
    tcl("grab", "set", w);

    tcl("label", w + ".input_info", "-text", input_info, "-font", style::ui_bold_font(15));
    tcl("grid", w + ".input_info", "-row", 0, "-column", 0, "-pady", 40);
    // -textvariable ties the entry to the Tcl variable named string_var, so typed text is written
    // there as it is typed.
    tcl("entry", w + ".input_box", "-width", 50, "-textvariable", string_var);
    tcl("grid", w + ".input_box", "-row", 1, "-column", 0, "-padx", 20, "-ipady", 3);
    // Whatever the entry holds stays in string_var for the caller.
    tcl("button", w + ".send_button", "-text", send_info, "-height", 1, "-width", 10, "-command",
        tk::Obj::list({"destroy", w}));
    tcl("grid", w + ".send_button", "-row", 2, "-column", 0, "-padx", 20, "-pady", 15, "-ipady", 3);
}

}  // namespace vantrel

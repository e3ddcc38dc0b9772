#pragma once
// Two small dialogs any window can use: a message box that closes itself, and
// a one-line input window.

#include <functional>
#include <string>

namespace vantrel {

// The standard information, warning or error box ("info", "warning",
// "error"), closed by itself after `timeout` milliseconds unless the user
// closes it first. Returns when the box has closed. The box always stands on
// the UI thread, on a hidden window made for this one call; from another
// thread the call waits for it there. Any other `type` shows nothing.
// Throws only when the hidden window cannot be made (or, from another thread,
// when the UI loop has ended).
void qiv_message_with_timeout(const std::string& message, const std::string& title, const std::string& type = "info",
                              int timeout = 2500);

// The same box and console lines, without the wait: returns once the box is
// up (from another thread: once the UI thread has made it), and `closed`
// runs on the UI thread when it has closed; with no box shown, at once.
void qiv_start_message_with_timeout(const std::string& message, const std::string& title, const std::string& type,
                                    int timeout, std::function<void()> closed);

// A grabbed window below main_window whose entry edits the Tcl variable
// string_var; its button closes it. Returns once it is built. UI thread only.
void qiv_input_window(const std::string& main_window, const std::string& string_var, const std::string& title,
                      const std::string& input_info, const std::string& send_info);

}  // namespace vantrel

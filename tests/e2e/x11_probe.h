#pragma once
// Looks at an X display from outside, as a user's desktop would.

#include <optional>
#include <string>
#include <vector>

namespace vantrel::e2e {

struct WindowInfo {
    unsigned long id = 0;
    std::string title;
    bool viewable = false;
    int width = 0, height = 0;
};

// The top-level windows of the display (children of the root) that have a title.
std::vector<WindowInfo> top_level_windows(const std::string& display);
std::optional<WindowInfo> find_window(const std::string& display, const std::string& title);
// A string property of a window, e.g. "_GTK_THEME_VARIANT"; empty when unset.
std::string window_property(const std::string& display, unsigned long id, const std::string& name);
// Asks a top-level window to close (WM_DELETE_WINDOW), as a window manager does for its close button.
void request_close(const std::string& display, unsigned long id);

}  // namespace vantrel::e2e

#pragma once
// Looks at an X display from outside, as a user's desktop would.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::e2e {

struct WindowInfo {
    unsigned long id = 0;
    std::string title;
    bool viewable = false;
    int width = 0, height = 0;
    int x = 0, y = 0;  // where its inside starts on the root window
};

// The top-level windows of the display (children of the root) that have a title.
std::vector<WindowInfo> top_level_windows(const std::string& display);
std::optional<WindowInfo> find_window(const std::string& display, const std::string& title);
// A string property of a window, e.g. "_GTK_THEME_VARIANT"; empty when unset.
std::string window_property(const std::string& display, unsigned long id, const std::string& name);
// The items of a 32-bit property on the wrapper of the X window `own` (its X
// parent, where Tk puts what a toplevel tells the window manager), at most
// `most` of them; empty without it.
std::vector<long> wrapper_property(const std::string& display, unsigned long own, const std::string& name,
                                   long most = 1024);
// The atom that stands for `name` on the display.
unsigned long atom_of(const std::string& display, const std::string& name);
// What the screen shows: the root window's pixels, rows top to bottom.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel
    std::array<int, 3> at(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};
std::optional<Screenshot> grab_screen(const std::string& display);

// Asks a top-level window to close (WM_DELETE_WINDOW), as a window manager does for its close button.
void request_close(const std::string& display, unsigned long id);

}  // namespace vantrel::e2e

/*
 * Builds a dialog toplevel as a chain of toolkit commands, each of which throws on failure and
 * leaves the earlier steps in effect.
 */
#include "tk/fixed_window.h"

#include "tk/photo.h"

namespace vantrel::tk {

void make_fixed_window(Interp& interp, const std::string& path, const std::string& title, const std::string& geometry,
                       const std::string& icon_file, std::string_view background) {
    if (background.empty())
        interp("toplevel", path);
    else
        interp("toplevel", path, "-background", std::string(background));
    interp("wm", "title", path, title);
    interp("wm", "geometry", path, geometry);
    set_window_icon(interp, path, imaging::open(icon_file).pixels());
    // Zero for both width and height forbids resizing in each direction.
    interp("wm", "resizable", path, 0, 0);
}

}  // namespace vantrel::tk

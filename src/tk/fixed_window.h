#pragma once
// The dialogs' common start. UI thread only.

#include <string>
#include <string_view>

#include "platform/imaging.h"
#include "tk/interp.h"

namespace vantrel::tk {

// Makes the toplevel `path` with its title, its geometry ("WxH") and the icon
// read from `icon_file`, and not resizable; in that order, so a failing icon
// leaves the window titled and sized. An empty `background` keeps the toolkit's own.
void make_fixed_window(Interp& interp, const std::string& path, const std::string& title, const std::string& geometry,
                       const std::string& icon_file, std::string_view background = {});

}  // namespace vantrel::tk

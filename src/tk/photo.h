#pragma once
// Toolkit photo images from RGBA pixels. UI thread only.

#include <string>
#include <string_view>

#include "platform/imaging.h"
#include "tk/interp.h"

namespace vantrel::tk {

// A new photo image holding the pixels; returns its name. The caller deletes
// it ("image delete") once nothing shows it any more.
std::string create_photo(Interp& interp, const imaging::Rgba& pixels);

// Replaces what the photo `name` holds with the pixels, at their size.
// Throws TclError when there is no such photo.
void put_photo(Interp& interp, std::string_view name, const imaging::Rgba& pixels);

// Gives the toplevel `window` the picture as its icon. The window manager
// keeps its own copy, so no photo is left behind.
void set_window_icon(Interp& interp, const std::string& window, const imaging::Rgba& pixels);

}  // namespace vantrel::tk

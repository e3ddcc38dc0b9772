#pragma once
// Text properties of X11 windows, on a display the toolkit has opened.

#include <string_view>

struct _XDisplay;  // Xlib's Display

namespace vantrel::platform::x11 {

using Display = ::_XDisplay;
using Window = unsigned long;  // an XID

// The parent of `window`; 0 when it is a child of the root or cannot be asked.
Window parent_below_root(Display* display, Window window);

// Sets the UTF8_STRING property `name` of `window` to `value` and flushes.
void set_text_property(Display* display, Window window, std::string_view name, std::string_view value);

}  // namespace vantrel::platform::x11

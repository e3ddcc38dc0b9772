/*
 * Wraps two Xlib calls: a tree query that gives a window's parent unless that parent is the root,
 * and a write that replaces a named window property with UTF-8 text.
 */
#include "platform/x11_property.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace vantrel::platform::x11 {

Window parent_below_root(Display* display, Window window) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // A zero window skips the query, and a failed query also yields 0.
    if (!window || !XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent == root ? 0 : parent;
}

void set_text_property(Display* display, Window window, std::string_view name, std::string_view value) {
    Atom property = XInternAtom(display, std::string(name).c_str(), False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, property, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    XFlush(display);
}

}  // namespace vantrel::platform::x11

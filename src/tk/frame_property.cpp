#include "tk/frame_property.h"

#include <tcl.h>
#include <tk.h>

#include "platform/x11_property.h"
#include "tk/error.h"

namespace vantrel::tk {

namespace {

struct Pending {
    Interp* interp;
    std::string toplevel, name, value;
    std::function<void(const std::string&)> on_error;
    Tk_Window window;
};

void apply(Interp& interp, const std::string& toplevel, const std::string& name, const std::string& value) {
    Tk_Window win = interp.window(toplevel);
    Display* display = Tk_Display(win);
    // The client top-level window, which carries WM_NAME, is Tk's wrapper:
    // the parent of the toplevel's own window, whether or not a window
    // manager has put the wrapper into a frame of its own.
    const platform::x11::Window wrapper = platform::x11::parent_below_root(display, Tk_WindowId(win));
    if (!wrapper) throw TclError("the window has no frame");
    platform::x11::set_text_property(display, wrapper, name, value);
}

void on_map(ClientData data, XEvent* event) {
    if (event->type != MapNotify) return;
    auto* pending = static_cast<Pending*>(data);
    Tk_DeleteEventHandler(pending->window, StructureNotifyMask, on_map, data);
    try {
        apply(*pending->interp, pending->toplevel, pending->name, pending->value);
    } catch (const std::exception& e) {
        pending->on_error(e.what());
    }
    delete pending;
}

}  // namespace

void set_frame_property(Interp& interp, std::string_view toplevel, std::string_view name, std::string_view value,
                        std::function<void(const std::string&)> on_error) {
    std::string top(toplevel);
    Tk_Window win = interp.window(top);
    if (Tk_IsMapped(win)) {
        apply(interp, top, std::string(name), std::string(value));
        return;
    }
    auto* pending = new Pending{&interp, top, std::string(name), std::string(value), std::move(on_error), win};
    Tk_CreateEventHandler(win, StructureNotifyMask, on_map, pending);
}

}  // namespace vantrel::tk

/*
 * Inspects an X display from outside. Every function opens its own connection to the named display
 * and closes it on return, so calls share no state, and a display that cannot be opened gives an
 * empty result. top_level_windows walks the root's children and keeps those with a title, taken
 * from _NET_WM_NAME or else WM_NAME, along with map state, size and root position. find_window
 * filters that list by exact title. The remaining functions read a window's text property, read
 * 32-bit items from a window's X parent, intern an atom, copy the root's pixels as RGB, and send a
 * close request.
 */
#include "x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace vantrel::e2e {

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

// unique_ptr skips its deleter on null, so a failed open never reaches XCloseDisplay.
DisplayPtr open(const std::string& name) { return DisplayPtr(XOpenDisplay(name.c_str()), XCloseDisplay); }

std::string text_property(Display* d, Window w, Atom property, Atom type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so up to 256 KiB is read. The property is kept in place
    // (delete is False).
    if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actual, &format, &count, &after, &data) != Success)
        return "";
    // count is taken as a byte length, which holds for 8-bit string properties. An unset property
    // leaves data null and reads as "".
    std::string out = data ? std::string(reinterpret_cast<char*>(data), count) : "";
    if (data) XFree(data);
    return out;
}

}  // namespace

std::vector<WindowInfo> top_level_windows(const std::string& display) {
    std::vector<WindowInfo> out;
    DisplayPtr d = open(display);
    if (!d) return out;
    // root doubles as XQueryTree's root output, and it gets the same value back.
    Window root = DefaultRootWindow(d.get()), parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d.get(), root, &root, &parent, &children, &count)) return out;
    Atom net_name = XInternAtom(d.get(), "_NET_WM_NAME", False), utf8 = XInternAtom(d.get(), "UTF8_STRING", False);
    for (unsigned int i = 0; i < count; ++i) {
        WindowInfo info;
        info.id = children[i];
        info.title = text_property(d.get(), children[i], net_name, utf8);
        // Falls back to the older Latin-1 WM_NAME when there is no UTF-8 title.
        if (info.title.empty()) info.title = text_property(d.get(), children[i], XA_WM_NAME, XA_STRING);
        if (info.title.empty()) continue;
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(d.get(), children[i], &attrs)) continue;
        info.viewable = attrs.map_state == IsViewable;
        info.width = attrs.width;
        info.height = attrs.height;
        Window child;
        // Maps the window's own origin (0,0) to root coordinates. child is a required output that
        // is not used.
        XTranslateCoordinates(d.get(), children[i], root, 0, 0, &info.x, &info.y, &child);
        out.push_back(info);
    }
    if (children) XFree(children);
    return out;
}

// XQueryTree lists children bottommost first, so the first match is the lowest one in stacking
// order.
std::optional<WindowInfo> find_window(const std::string& display, const std::string& title) {
    for (const WindowInfo& w : top_level_windows(display))
        if (w.title == title) return w;
    return std::nullopt;
}

std::string window_property(const std::string& display, unsigned long id, const std::string& name) {
    DisplayPtr d = open(display);
    if (!d) return "";
    // AnyPropertyType accepts whatever type the property has.
    return text_property(d.get(), id, XInternAtom(d.get(), name.c_str(), False), AnyPropertyType);
}

std::vector<long> wrapper_property(const std::string& display, unsigned long own, const std::string& name,
                                   long most) {
    std::vector<long> out;
    DisplayPtr d = open(display);
    if (!d) return out;
    Window root = 0, wrapper = 0, *children = nullptr;
    unsigned int count = 0;
    // The parent output is the wrapper. The child list is not needed, so it is freed at once.
    if (!XQueryTree(d.get(), own, &root, &wrapper, &children, &count)) return out;
    if (children) XFree(children);
    Atom type;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // With format 32, most counts items; a property with any other format gives an empty result.
    if (XGetWindowProperty(d.get(), wrapper, XInternAtom(d.get(), name.c_str(), False), 0, most, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const long* values = reinterpret_cast<const long*>(data);
        out.assign(values, values + items);
    }
    if (data) XFree(data);
    return out;
}

unsigned long atom_of(const std::string& display, const std::string& name) {
    DisplayPtr d = open(display);
    // 0 is None, the value returned when the display cannot be opened.
    return d ? XInternAtom(d.get(), name.c_str(), False) : 0;
}

std::optional<Screenshot> grab_screen(const std::string& display) {
    DisplayPtr d = open(display);
    if (!d) return std::nullopt;
    Window root = DefaultRootWindow(d.get());
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d.get(), root, &attrs)) return std::nullopt;
    auto destroy = [](XImage* i) { XDestroyImage(i); };  // a macro, not a function
    std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(d.get(), root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap), destroy);
    if (!image) return std::nullopt;
    // A colour's share of its mask, scaled to 0...255 (8 bits a colour on a 24-bit screen).
    auto channel = [](unsigned long pixel, unsigned long mask) {
        // A zero mask would make the division below divide by zero.
        if (mask == 0) return 0;
        // Isolates the mask's lowest set bit. For mask 0xff0000 and a red byte of 0x80: low is
        // 0x10000, giving 0x80 * 255 / 0xff = 128.
        unsigned long low = mask & ~(mask - 1);
        return static_cast<int>((pixel & mask) / low * 255 / (mask / low));
    };
    Screenshot shot;
    shot.width = attrs.width;
    shot.height = attrs.height;
    shot.rgb.reserve(static_cast<size_t>(shot.width) * shot.height * 3);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            unsigned long pixel = XGetPixel(image.get(), x, y);
            shot.rgb.push_back(static_cast<unsigned char>(channel(pixel, image->red_mask)));
            shot.rgb.push_back(static_cast<unsigned char>(channel(pixel, image->green_mask)));
            shot.rgb.push_back(static_cast<unsigned char>(channel(pixel, image->blue_mask)));
        }
    }
    return shot;
}

void request_close(const std::string& display, unsigned long id) {
    DisplayPtr d = open(display);
    if (!d) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    // A WM_PROTOCOLS client message with the WM_DELETE_WINDOW atom in its first long, in format 32
    // because it is carried in data.l.
    event.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, X delivers the event to the client that created the window.
    XSendEvent(d.get(), id, False, NoEventMask, &event);
    // Makes sure the event has left before the connection is closed on return.
    XSync(d.get(), False);
}

}  // namespace vantrel::e2e

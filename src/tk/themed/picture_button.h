#pragma once
// Rounded picture buttons with anti-aliased faces. The face (fill colour,
// rounded corners on the backdrop colour, the picture) is drawn into a photo;
// the text is drawn by Tk below the picture. The widget is a canvas at path(),
// placed by the caller like any other widget. UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tk/interp.h"
#include "tk/obj.h"
#include "tk/themed/themed_image.h"

namespace vantrel::tk {

struct PictureButtonOptions {
    std::string text;
    std::optional<ThemedImage> image;  // shown above the text
    Obj font;                          // a Tk font description; empty: TkDefaultFont
    // Colours are anything Tk accepts ("#ffb60a", "white"). Empty means:
    std::string fill_color;      // kDefaultFill
    std::string hover_color;     // the fill, a little darker (lighter on dark fills)
    std::string text_color;      // near-black on light fills, white on dark ones
    std::string backdrop_color;  // the parent's background at creation
    // The button grows when its picture and text need more room.
    int width = 150;
    int height = 150;
    int corner_radius = 14;
    std::function<void()> command;
};

class PictureButton {
public:
    static constexpr const char* kDefaultFill = "#ffffff";

    // Creates the widget as a new child of parent.
    PictureButton(Interp& interp, std::string_view parent, PictureButtonOptions options);

    const std::string& path() const;

    // Each throws TclError for a colour Tk does not know and keeps the old one.
    void set_fill_color(std::string_view color);
    void set_backdrop_color(std::string_view color);
    void configure_colors(std::string_view fill, std::string_view backdrop);

    // The colours as given (or the defaults chosen).
    std::string fill_color() const;
    std::string backdrop_color() const;
    std::string hover_color() const;
    std::string text_color() const;
    int width() const;
    int height() const;

    // The photo the face shows now: the hover face while the pointer is over it.
    std::string face_photo() const;
    // Runs the command, as a click does.
    void invoke() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vantrel::tk

/*
 * Draws the main label's background, either as a picture scaled to the label's current size or as
 * the theme colour, which every button in btn_list also takes as fill and backdrop.
 * background_photo_ names the one photo on show, and an empty value means none.
 * show_background_picture and clear_background both empty the label's items and delete that photo
 * before anything replaces it, so photos do not pile up across resizes. reset_main_label drops
 * both the picture path and the theme colour and goes back to white.
 */
#include "core/tessary.h"
#include "platform/locale_text.h"
#include "support/console.h"
#include "tk/photo.h"
#include "tk/ui_thread.h"

namespace vantrel {

void Tessary::resize_main_label(bool do_resize_now) {
    tk::Interp& tcl = *interp;
    const int width = static_cast<int>(tcl("winfo", "width", *main_label).to_int());
    const int height = static_cast<int>(tcl("winfo", "height", *main_label).to_int());
    // Nothing is redrawn unless the size changed or do_resize_now is set. A second 800x600 report
    // with no forcing returns here.
    if (width == main_label_width && height == main_label_height && !do_resize_now) return;
    main_label_width = width;
    main_label_height = height;

    // A picture path wins over the theme colour; the colour branch is reached only when no path is
    // set.
    if (main_label_background_path) {
        show_background_picture(resize_picture(locale_text::file_name_for_system(*main_label_background_path), width,
                                               height, imaging::Filter::bicubic));
        return;
    }
    // The picture is cleared first, so the colour is not hidden behind an old image item.
    if (const auto& color = themes->main_label_background_color) {
        clear_background();
        tcl(*main_label, "configure", "-background", *color);
        for (auto& button : btn_list) {
            button->set_fill_color(*color);
            button->set_backdrop_color(*color);
        }
    }
}

void Tessary::reset_main_label() {
    tk::Interp& tcl = *interp;
    clear_background();
    themes->main_label_background_color.reset();
    main_label_background_path.reset();
    tcl(*main_label, "configure", "-background", "#ffffff");
    // Pending updates are flushed so that the cget below reads the value Tk now holds.
    tcl("update");
    tcl("update", "idletasks");
    // The buttons get the colour as Tk reports it back, not the literal "#ffffff", and that value
    // is logged.
    const std::string white = tcl(*main_label, "cget", "-background").str();
    console::say(white);
    for (auto& button : btn_list) {
        button->set_fill_color(white);
        button->set_backdrop_color(white);
        tcl("update", "idletasks");
        tcl("update");
    }
}

void Tessary::change_tool_bar_color(const std::string& color) {
    (*interp)(*tool_bar, "configure", "-background", color);
    themes->tool_bar_color = color;
}

// Returns the name of a new Tk photo, which the caller owns and passes to show_background_picture
// so it is later deleted.
std::string Tessary::resize_picture(const std::string& img_path, int width, int height, imaging::Filter method) {
    // Decoding and resampling may run on any thread; the photo is window work.
    imaging::Rgba pixels = imaging::resized_pixels(img_path, width, height, method);
    // The lambda captures pixels by reference, which holds only because UiThread::call is awaited
    // before this frame ends.
    return tk::UiThread::call([&] { return tk::create_photo(tk::UiThread::interp(), pixels); });
}

// The filter argument is ignored here.
tk::ThemedImage Tessary::resize_picture_ctk(const std::string& img_path, int width, int height, imaging::Filter) {
    return tk::ThemedImage(imaging::open(img_path), width, height);
}

void Tessary::show_background_picture(const std::string& photo) {
    tk::Interp& tcl = *interp;
    // Exactly one picture item: the new one replaces the old, which is released.
    tcl(*main_label, "delete", "all");
    tcl(*main_label, "create", "image", 0, 0, "-image", photo, "-anchor", "nw");
    // The old photo is deleted only after the new image item exists, and the new name is then
    // recorded.
    if (!background_photo_.empty()) tcl("image", "delete", background_photo_);
    background_photo_ = photo;
}

void Tessary::clear_background() {
    tk::Interp& tcl = *interp;
    tcl(*main_label, "delete", "all");
    if (!background_photo_.empty()) tcl("image", "delete", background_photo_);
    background_photo_.clear();
}

}  // namespace vantrel

#include "tk/themed/picture_button.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "tk/error.h"
#include "tk/photo.h"

namespace vantrel::tk {

namespace {

struct Rgb {
    int r, g, b;
};

constexpr int kPadding = 2;  // the least room between the content and the face's edge
constexpr int kSpacing = 6;  // between the picture and the text

// The colour as Tk understands it; TclError when it does not.
Rgb resolve(Interp& interp, std::string_view window, std::string_view color) {
    std::vector<Obj> parts = interp("winfo", "rgb", window, color).elements();
    auto byte = [&](size_t i) { return static_cast<int>((parts.at(i).to_int() + 128) / 257); };
    return Rgb{byte(0), byte(1), byte(2)};
}

std::string hex(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

double luminance(Rgb c) { return (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255.0; }

Rgb mix(Rgb a, Rgb b, double t) {
    auto m = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
    return Rgb{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Rgb hover_for(Rgb fill) {
    return luminance(fill) > 0.5 ? mix(fill, Rgb{0, 0, 0}, 0.09) : mix(fill, Rgb{255, 255, 255}, 0.14);
}

std::string text_for(Rgb fill) { return luminance(fill) > 0.55 ? "#1f2328" : "#ffffff"; }

// The parent's background, for the area around the rounded corners.
std::string parent_background(Interp& interp, std::string_view parent) {
    try {
        return interp(parent, "cget", "-background").str();
    } catch (const TclError&) {
        // Themed (ttk) containers have no -background of their own.
        std::string style = interp("ttk::style", "lookup", "TFrame", "-background").str();
        return style.empty() ? PictureButton::kDefaultFill : style;
    }
}

// Fill on backdrop with corners of the given radius, anti-aliased by the share
// of each pixel that lies inside the corner's arc.
imaging::Rgba rounded_face(int width, int height, int radius, Rgb fill, Rgb backdrop) {
    imaging::Rgba face(width, height);
    const std::uint8_t fill_px[4] = {std::uint8_t(fill.r), std::uint8_t(fill.g), std::uint8_t(fill.b), 255};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* px = face.data() + static_cast<size_t>(y) * width * 4;
        // Distance of the row's centre into the nearest corner's band; 0 off the corners.
        const double dy = std::max({0.0, radius - (y + 0.5), (y + 0.5) - (height - radius)});
        for (int x = 0; x < width; ++x, px += 4) {
            const double dx = std::max({0.0, radius - (x + 0.5), (x + 0.5) - (width - radius)});
            double cover = 1;
            if (dx > 0 && dy > 0) {
                // The pixel's square seen across the arc is |nx| + |ny| wide.
                const double d = std::hypot(dx, dy);
                cover = std::clamp((radius - d) * d / (dx + dy) + 0.5, 0.0, 1.0);
            }
            if (cover >= 1) {
                std::memcpy(px, fill_px, 4);
                continue;
            }
            const Rgb c = mix(backdrop, fill, cover);
            px[0] = std::uint8_t(c.r), px[1] = std::uint8_t(c.g), px[2] = std::uint8_t(c.b), px[3] = 255;
        }
    }
    return face;
}

}  // namespace

struct PictureButton::State {
    Interp* interp;
    std::string path;
    PictureButtonOptions options;
    bool hover_follows_fill, text_follows_fill;
    int width = 0, height = 0;
    int image_x = 0, image_y = 0;
    std::string face, hover_face;  // photo names
    bool pointer_inside = false;
    // The picture at its display size only: the decoded file need not stay
    // for the faces to be drawn again.
    std::optional<imaging::Rgba> picture;

    // The hover face as the colours were when it was last asked for; drawn
    // when the pointer first comes in, not for every button at the start.
    bool hover_drawn = false;
    Rgb hover_rgb{}, backdrop_rgb{};

    // The faces, from the current colours.
    void draw() {
        Rgb fill = resolve(*interp, path, options.fill_color);
        Rgb backdrop = resolve(*interp, path, options.backdrop_color);
        Rgb hover = resolve(*interp, path, options.hover_color);
        put_photo(*interp, face, render(fill, backdrop));
        hover_rgb = hover, backdrop_rgb = backdrop, hover_drawn = false;
        if (pointer_inside) draw_hover();
        (*interp)(path, "configure", "-background", hex(backdrop));
    }

    void draw_hover() {
        put_photo(*interp, hover_face, render(hover_rgb, backdrop_rgb));
        hover_drawn = true;
    }

    imaging::Rgba render(Rgb fill, Rgb backdrop) const {
        imaging::Rgba face = rounded_face(
            width, height, std::clamp(options.corner_radius, 0, std::min(width, height) / 2), fill, backdrop);
        if (picture) imaging::draw_over(face, *picture, image_x, image_y);
        return face;
    }

    void show(bool inside) {
        if (inside && !hover_drawn) draw_hover();
        pointer_inside = inside;
        (*interp)(path, "itemconfigure", "face", "-image", inside ? hover_face : face);
    }
};

PictureButton::PictureButton(Interp& interp, std::string_view parent, PictureButtonOptions options)
    : state_(std::make_shared<State>()) {
    State& s = *state_;
    s.interp = &interp;
    s.options = std::move(options);
    PictureButtonOptions& o = s.options;
    if (o.font.str().empty()) o.font = Obj("TkDefaultFont");
    if (o.fill_color.empty()) o.fill_color = kDefaultFill;
    if (o.backdrop_color.empty()) o.backdrop_color = parent_background(interp, parent);
    s.hover_follows_fill = o.hover_color.empty();
    s.text_follows_fill = o.text_color.empty();

    s.path = interp.new_window_path(parent, "button");
    interp("canvas", s.path, "-highlightthickness", 0, "-borderwidth", 0, "-cursor", "hand2");
    try {
        Rgb fill = resolve(interp, s.path, o.fill_color);
        if (s.hover_follows_fill) o.hover_color = hex(hover_for(fill));
        if (s.text_follows_fill) o.text_color = text_for(fill);

        // Room for the picture above the text, centred together.
        int image_w = o.image ? o.image->width() : 0, image_h = o.image ? o.image->height() : 0;
        int text_w = 0, text_h = 0;
        if (!o.text.empty()) {
            text_w = static_cast<int>(interp("font", "measure", o.font, o.text).to_int());
            long lines = 1 + std::count(o.text.begin(), o.text.end(), '\n');
            text_h = static_cast<int>(interp("font", "metrics", o.font, "-linespace").to_int() * lines);
        }
        int gap = image_h > 0 && text_h > 0 ? kSpacing : 0;
        int content_w = std::max(image_w, text_w), content_h = image_h + gap + text_h;
        int side = std::max(kPadding, o.corner_radius / 2);
        s.width = std::max(o.width, content_w + 2 * side);
        s.height = std::max(o.height, content_h + 2 * kPadding);
        int top = (s.height - content_h) / 2;
        s.image_x = (s.width - image_w) / 2;
        s.image_y = top;

        if (o.image) {
            const imaging::Rgba& scaled = o.image->scaled_pixels();
            s.picture.emplace(scaled.width(), scaled.height());
            std::memcpy(s.picture->data(), scaled.data(), scaled.size());
            o.image.reset();
        }

        s.face = interp("image", "create", "photo").str();
        s.hover_face = interp("image", "create", "photo").str();
        // The faces go with the widget.
        interp("bind", s.path, "<Destroy>", Obj::list({"image", "delete", s.face, s.hover_face}));
        interp(s.path, "configure", "-width", s.width, "-height", s.height);
        interp(s.path, "create", "image", 0, 0, "-anchor", "nw", "-image", s.face, "-tags", "face");
        if (!o.text.empty())
            interp(s.path, "create", "text", s.width / 2, top + image_h + gap, "-anchor", "n", "-justify", "center",
                   "-text", o.text, "-font", o.font, "-fill", o.text_color, "-tags", "label");
        s.draw();
    } catch (...) {
        interp("destroy", s.path);
        throw;
    }

    std::weak_ptr<State> weak = state_;
    auto enter = interp.command(
        [weak] {
            if (auto s = weak.lock()) s->show(true);
        },
        state_->path);
    auto leave = interp.command(
        [weak] {
            if (auto s = weak.lock()) s->show(false);
        },
        state_->path);
    // The state lives as long as the widget: the click command holds it.
    auto click =
        interp.command(with_args([state = state_](const CallArgs& args) {
                           long long x = args[1].to_int(), y = args[2].to_int();
                           if (x >= 0 && y >= 0 && x < state->width && y < state->height && state->options.command)
                               state->options.command();
                       }),
                       state_->path);
    interp("bind", s.path, "<Enter>", enter);
    interp("bind", s.path, "<Leave>", leave);
    interp("bind", s.path, "<ButtonRelease-1>", Obj::list({click, "%x", "%y"}));
}

const std::string& PictureButton::path() const { return state_->path; }

void PictureButton::set_fill_color(std::string_view color) {
    std::string backdrop = state_->options.backdrop_color;
    configure_colors(color, backdrop);
}

void PictureButton::set_backdrop_color(std::string_view color) {
    std::string fill = state_->options.fill_color;
    configure_colors(fill, color);
}

void PictureButton::configure_colors(std::string_view fill, std::string_view backdrop) {
    State& s = *state_;
    // Every redraw of the background sets the colours again; faces are only
    // rendered anew when they change.
    if (fill == s.options.fill_color && backdrop == s.options.backdrop_color) return;
    Rgb fill_rgb = resolve(*s.interp, s.path, fill);
    PictureButtonOptions before = s.options;
    s.options.fill_color = fill;
    s.options.backdrop_color = backdrop;
    if (s.hover_follows_fill) s.options.hover_color = hex(hover_for(fill_rgb));
    if (s.text_follows_fill) s.options.text_color = text_for(fill_rgb);
    try {
        s.draw();
        if (s.text_follows_fill && !s.options.text.empty())
            (*s.interp)(s.path, "itemconfigure", "label", "-fill", s.options.text_color);
    } catch (...) {
        s.options = std::move(before);
        throw;
    }
}

std::string PictureButton::fill_color() const { return state_->options.fill_color; }
std::string PictureButton::backdrop_color() const { return state_->options.backdrop_color; }
std::string PictureButton::hover_color() const { return state_->options.hover_color; }
std::string PictureButton::text_color() const { return state_->options.text_color; }
int PictureButton::width() const { return state_->width; }
int PictureButton::height() const { return state_->height; }

std::string PictureButton::face_photo() const { return state_->pointer_inside ? state_->hover_face : state_->face; }

void PictureButton::invoke() const {
    if (state_->options.command) state_->options.command();
}

}  // namespace vantrel::tk

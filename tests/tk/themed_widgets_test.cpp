// Tk photos from RGBA pixels, themed images and rounded picture buttons.

#include <gtest/gtest.h>

#include <array>
#include <vips/vips8>

#include "platform/imaging.h"
#include "support/gui_harness.h"
#include "support/picture_fixture.h"
#include "tk/error.h"
#include "tk/photo.h"
#include "tk/themed/picture_button.h"
#include "tk/themed/themed_image.h"

using namespace vantrel;
using namespace vantrel::tk;
using vips::VImage;

namespace {

// Byte i takes channel i % 4, so every run of four bytes repeats the colour, assuming the buffer
// stores pixels as consecutive RGBA bytes.
imaging::Rgba rgba(int w, int h, std::array<uint8_t, 4> color) {
    imaging::Rgba out(w, h);
    for (size_t i = 0; i < out.size(); ++i) out.data()[i] = color[i % 4];
    return out;
}

// Solid Picture from the test support; ThemedImage takes this type, not the raw Rgba buffer.
imaging::Picture picture(int w, int h, std::array<uint8_t, 4> color) {
    return vantrel::testing::flat_picture(w, h, color);
}

// GuiTest supplies tcl() and pump_until; top_ caches the toplevel that the event tests share.
class ThemedWidgetsTest : public vantrel::testing::GuiTest {
protected:
    // "#rrggbb" of a photo's pixel, read back from Tk.
    std::string pixel(const std::string& photo, int x, int y) {
        // Tk's photo "get" returns three channel integers; each is printed as two hex digits, so
        // {10, 20, 30} becomes "#0a141e".
        std::vector<Obj> rgb = tcl()(photo, "get", x, y).elements();
        // Holds '#', six hex digits and the terminator.
        char text[8];
        std::snprintf(text, sizeof text, "#%02llx%02llx%02llx", rgb.at(0).to_int(), rgb.at(1).to_int(),
                      rgb.at(2).to_int());
        return text;
    }
    // Tk reports whether the pixel at x, y is fully transparent.
    bool transparent(const std::string& photo, int x, int y) {
        return tcl()(photo, "transparency", "get", x, y).to_bool();
    }
    // Events reach only windows on the screen: the buttons live in a
    // toplevel in the corner, away from the pointer.
    std::string top() {
        // The toplevel is created on first use, and every later frame or button in the same test
        // reuses it.
        if (top_.empty()) {
            top_ = tcl().new_window_path(".", "top");
            tcl()("toplevel", top_);
            tcl()("wm", "geometry", top_, "+0+0");
        }
        return top_;
    }
    // Packs a frame with the given background inside top(), so a button made in it can take that
    // colour as its backdrop.
    std::string frame(const std::string& background) {
        std::string path = tcl().new_window_path(top(), "frame");
        tcl()("frame", path, "-background", background);
        tcl()("pack", path);
        return path;
    }
    void show(const PictureButton& button) {
        tcl()("pack", button.path());
        // Packing alone does not map the window. Events are pumped until Tk reports it viewable,
        // or later generated events would not reach it.
        ASSERT_TRUE(pump_until([&] { return tcl()("winfo", "viewable", button.path()).to_bool(); }));
    }
    std::string top_;
};

TEST_F(ThemedWidgetsTest, PhotoTakesPixelsAndAlphaAndCanBeReplaced) {
    imaging::Rgba pixels = rgba(3, 2, {10, 20, 30, 255});
    // Pixel 5 is x = 2, y = 1 in a 3-wide image (1·3 + 2); byte 3 of it is alpha.
    pixels.data()[4 * 5 + 3] = 0;  // the last pixel transparent
    std::string photo = create_photo(tcl(), pixels);
    EXPECT_EQ(tcl()("image", "width", photo).to_int(), 3);
    EXPECT_EQ(tcl()("image", "height", photo).to_int(), 2);
    EXPECT_EQ(pixel(photo, 0, 0), "#0a141e");
    EXPECT_FALSE(transparent(photo, 1, 1));
    EXPECT_TRUE(transparent(photo, 2, 1));

    // Smaller content replaces all of it, not only its corner.
    put_photo(tcl(), photo, rgba(1, 1, {200, 0, 0, 255}));
    EXPECT_EQ(tcl()("image", "width", photo).to_int(), 1);
    EXPECT_EQ(pixel(photo, 0, 0), "#c80000");

    // A name that is not a photo makes put_photo throw TclError.
    EXPECT_THROW(put_photo(tcl(), "no_such_photo", pixels), TclError);
}

TEST_F(ThemedWidgetsTest, ThemedImageShowsAtItsDisplaySize) {
    // The 256×256 source stays the picture; make_photo scales it to the 32×32 display size.
    ThemedImage image(picture(256, 256, {0, 128, 0, 255}), 32, 32);
    EXPECT_EQ(image.picture().width(), 256);
    std::string photo = image.make_photo(tcl());
    EXPECT_EQ(tcl()("image", "width", photo).to_int(), 32);
    EXPECT_EQ(tcl()("image", "height", photo).to_int(), 32);
    // The centre pixel keeps the flat colour after scaling.
    EXPECT_EQ(pixel(photo, 16, 16), "#008000");
}

TEST_F(ThemedWidgetsTest, FaceIsRoundedFillOnBackdropWithThePicture) {
    PictureButtonOptions options;
    options.fill_color = "#3366cc";
    options.backdrop_color = "#ffb60a";
    options.image = ThemedImage(picture(64, 64, {255, 0, 0, 255}), 40, 40);
    options.width = 120;
    options.height = 100;
    options.corner_radius = 20;
    PictureButton button(tcl(), ".", options);
    std::string face = button.face_photo();
    ASSERT_EQ(tcl()("image", "width", face).to_int(), 120);
    ASSERT_EQ(tcl()("image", "height", face).to_int(), 100);
    EXPECT_EQ(tcl()(button.path(), "cget", "-width").to_int(), 120);
    // The corners and (2,2) lie outside the 20-pixel arc, so they show the backdrop.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {119, 0}, {0, 99}, {119, 99}, {2, 2}})
        EXPECT_EQ(pixel(face, x, y), "#ffb60a") << x << "," << y;
    // The rounded edge is blended, not stepped: along the diagonal some pixel is neither colour.
    int blended = 0;
    // Pixels (0,0) to (19,19) cross the arc from backdrop into fill; at least one mixed colour
    // shows the edge is blended.
    for (int i = 0; i < 20; ++i) {
        std::string c = pixel(face, i, i);
        blended += c != "#ffb60a" && c != "#3366cc";
    }
    EXPECT_GE(blended, 1);
    // (10,10) is about 14.1 pixels from the arc centre (20,20), less than the radius, so it is
    // fill.
    EXPECT_EQ(pixel(face, 10, 10), "#3366cc");
    EXPECT_EQ(pixel(face, 60, 3), "#3366cc");
    EXPECT_EQ(pixel(face, 3, 50), "#3366cc");
    // No text: the picture sits in the middle.
    EXPECT_EQ(pixel(face, 60, 50), "#ff0000");
    EXPECT_EQ(pixel(face, 60, 50 - 21), "#3366cc");
}

TEST_F(ThemedWidgetsTest, ColoursChangeAfterCreationAndHoverFollowsTheFill) {
    PictureButtonOptions options;
    options.text = "OpenBook";
    options.text_color = "black";
    PictureButton button(tcl(), frame("#f0e0d0"), options);
    // With no fill given, the button uses kDefaultFill; the backdrop comes from the parent frame.
    EXPECT_EQ(button.fill_color(), PictureButton::kDefaultFill);
    EXPECT_EQ(button.backdrop_color(), "#f0e0d0");  // the parent's background
    EXPECT_EQ(pixel(button.face_photo(), 0, 0), "#f0e0d0");

    button.set_fill_color("#224466");
    button.set_backdrop_color("#224466");
    EXPECT_EQ(button.fill_color(), "#224466");
    EXPECT_EQ(button.backdrop_color(), "#224466");
    EXPECT_EQ(button.text_color(), "black");  // given, so kept
    std::string normal = button.face_photo();
    EXPECT_EQ(pixel(normal, 0, 0), "#224466");
    // With no picture, the centre of the face shows only the fill.
    EXPECT_EQ(pixel(normal, button.width() / 2, button.height() / 2), "#224466");
    // The widget's -background follows the backdrop.
    EXPECT_EQ(tcl()(button.path(), "cget", "-background").str(), "#224466");
    show(button);

    // Hover shows a face of its own, lighter than this dark fill.
    EXPECT_NE(button.hover_color(), "#224466");
    tcl()("event", "generate", button.path(), "<Enter>");
    std::string hovered = button.face_photo();
    EXPECT_NE(hovered, normal);
    // The face is the canvas item "face". Hover swaps its -image to a separate photo, so <Leave>
    // can put back the same normal photo.
    EXPECT_EQ(tcl()(button.path(), "itemcget", "face", "-image").str(), hovered);
    // (width/2, 5) is on the top edge, inside the fill and clear of the corners; (0,0) stays
    // backdrop.
    EXPECT_EQ(pixel(hovered, button.width() / 2, 5), button.hover_color());
    EXPECT_EQ(pixel(hovered, 0, 0), "#224466");
    tcl()("event", "generate", button.path(), "<Leave>");
    EXPECT_EQ(tcl()(button.path(), "itemcget", "face", "-image").str(), normal);

    // configure_colors sets fill and backdrop together; fill_color returns "white" as given, while
    // the pixel reads back in hex.
    button.configure_colors("white", "#ffffff");
    EXPECT_EQ(button.fill_color(), "white");
    EXPECT_EQ(pixel(button.face_photo(), button.width() / 2, 5), "#ffffff");

    // A colour Tk does not know fails and changes nothing.
    EXPECT_THROW(button.set_fill_color("not a colour"), TclError);
    // Both bad colours throw and leave the earlier colours in place.
    EXPECT_THROW(button.set_backdrop_color("#12"), TclError);
    EXPECT_EQ(button.fill_color(), "white");
    EXPECT_EQ(button.backdrop_color(), "#ffffff");
}

TEST_F(ThemedWidgetsTest, TextSitsBelowThePictureInTheGivenColour) {
    PictureButtonOptions options;
    options.text = "快速搜索";
    options.text_color = "#123456";
    options.font = Obj::list({"Noto Sans CJK TC", 15});
    options.image = ThemedImage(picture(100, 100, {0, 0, 255, 255}), 100, 100);
    PictureButton button(tcl(), ".", options);
    // The bbox of the "label" item is x1 y1 x2 y2.
    std::vector<Obj> box = tcl()(button.path(), "bbox", "label").elements();
    ASSERT_EQ(box.size(), 4u);
    std::vector<Obj> image_box = tcl()(button.path(), "bbox", "face").elements();
    // Centred, under the picture, inside the face.
    long long text_top = box[1].to_int(), text_bottom = box[3].to_int();
    EXPECT_NEAR((box[0].to_int() + box[2].to_int()) / 2.0, button.width() / 2.0, 2);
    EXPECT_LE(text_bottom, button.height());
    std::string face = button.face_photo();
    // Ten pixels above the text is blue picture, so the picture sits over the text.
    EXPECT_EQ(pixel(face, button.width() / 2, static_cast<int>(text_top) - 10), "#0000ff");
    EXPECT_EQ(tcl()(button.path(), "itemcget", "label", "-fill").str(), "#123456");
    // The face item's right edge is the button width, so the face covers the full width.
    EXPECT_EQ(image_box[2].to_int(), button.width());
}

TEST_F(ThemedWidgetsTest, GrowsToFitItsContent) {
    PictureButtonOptions options;
    options.text = "緩存電子書檔案緩存電子書檔案";
    options.font = Obj::list({"Noto Sans CJK TC", 15});
    options.image = ThemedImage(picture(10, 10, {0, 0, 0, 255}), 95, 95);
    options.width = 70;
    options.height = 40;
    PictureButton button(tcl(), ".", options);
    // font measure gives the text's pixel width; the button must outgrow the requested 70×40 to
    // fit it and the 95-pixel picture.
    long long text_width = tcl()("font", "measure", options.font, options.text).to_int();
    EXPECT_GT(button.width(), text_width);
    EXPECT_GT(button.height(), 95);
    // The face photo is built at the grown size.
    EXPECT_EQ(tcl()("image", "width", button.face_photo()).to_int(), button.width());
}

TEST_F(ThemedWidgetsTest, ClickInsideRunsTheCommand) {
    int clicks = 0;
    PictureButtonOptions options;
    options.command = [&] { ++clicks; };
    PictureButton button(tcl(), top(), options);
    show(button);
    // A release at (10,10) is inside the button, so it counts as a click.
    tcl()("event", "generate", button.path(), "<ButtonRelease-1>", "-x", 10, "-y", 10);
    EXPECT_EQ(clicks, 1);
    // Released after dragging off the button: no command.
    tcl()("event", "generate", button.path(), "<ButtonRelease-1>", "-x", button.width() + 5, "-y", 10);
    EXPECT_EQ(clicks, 1);
    // invoke runs the command without any event.
    button.invoke();
    EXPECT_EQ(clicks, 2);
}

TEST_F(ThemedWidgetsTest, DestroyingTheButtonFreesItsFaces) {
    PictureButton button(tcl(), ".", PictureButtonOptions{});
    std::string face = button.face_photo();
    ASSERT_EQ(tcl()("image", "type", face).str(), "photo");
    // Destroying the Tk widget deletes its face photos, so "image names" no longer lists face.
    tcl()("destroy", button.path());
    std::vector<Obj> left = tcl()("image", "names").elements();
    for (const Obj& name : left) EXPECT_NE(name.str(), face);
}

}  // namespace

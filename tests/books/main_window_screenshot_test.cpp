// The main window as a user sees it: the built program on an X server of its
// own, its screen compared region by region (never as a whole image, so fonts
// and anti-aliasing may differ a little).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "app_runner.h"
#include "x11_probe.h"

namespace vantrel::e2e {
namespace {

using namespace std::chrono_literals;
using Rgb = std::array<int, 3>;

constexpr Rgb kWhite{0xff, 0xff, 0xff};
constexpr Rgb kToolBar{0xff, 0xb6, 0x0a};

// The window is 1280 x 800: the canvas above, the 50 pixel tool bar below.
constexpr int kWidth = 1280;
constexpr int kToolBarTop = 750, kToolBarBottom = 800;
// The six buttons share the top row of the canvas: 150 pixel faces with 30
// pixels of padding either side, pictures in their upper part.
constexpr int kColumns = 6;
constexpr int kPictureMiddle = 66;

struct Rect {
    int left, top, right, bottom;  // right and bottom not included
};

// Anti-aliased edges and the picture's own colours are not exact.
bool near(const Rgb& a, const Rgb& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 8) return false;
    return true;
}

class MainWindowScreenshotTest : public ::testing::Test {
protected:
    XServer x;
    Sandbox box;
    std::unique_ptr<App> app;
    WindowInfo window;
    Screenshot shot;

    void write_config(const std::string& line) { std::ofstream(box.dir() / "config.ini") << line << "\r\n"; }

    // Starts the program, waits for its main window to be mapped and then
    // for the screen to show what `drawn` looks for; the checks that follow
    // look at that screenshot (or at the last one, when it never came).
    void show(const std::function<bool()>& drawn) {
        app = std::make_unique<App>(box.program(), box.dir(), x.display(), std::vector<std::string>{"--no-background"});
        ASSERT_TRUE(eventually([&] {
            auto w = find_window(x.display(), "Vantrel");
            if (w && w->viewable) window = *w;
            return w && w->viewable;
        })) << app->err();
        ASSERT_EQ(window.width, kWidth);
        ASSERT_EQ(window.height, kToolBarBottom);
        bool any = false;
        eventually(
            [&] {
                auto now = grab_screen(x.display());
                if (!now) return false;
                shot = std::move(*now);
                any = true;
                return drawn();
            },
            20s);
        ASSERT_TRUE(any) << "no screenshot";
    }

    // The share of the pixels of r (in window coordinates) that match.
    double share(Rect r, const std::function<bool(const Rgb&)>& match) const {
        int hits = 0, all = 0;
        for (int py = r.top; py < r.bottom; ++py)
            for (int px = r.left; px < r.right; ++px, ++all) hits += match(shot.at(window.x + px, window.y + py));
        return double(hits) / all;
    }
    double share_of(Rect r, const Rgb& colour) const {
        return share(r, [&](const Rgb& p) { return near(p, colour); });
    }
    double share_not(Rect r, const Rgb& colour) const { return 1 - share_of(r, colour); }

    // The middle of button i's slot in an even six-column grid.
    static int slot_middle(int i) { return (2 * i + 1) * kWidth / (2 * kColumns); }

    bool tool_bar_drawn() const { return share_of({0, kToolBarTop, kWidth, kToolBarBottom}, kToolBar) >= 0.8; }
    // The six pictures, and the white canvas between and below them.
    bool pictures_drawn() const {
        for (int i = 0; i < kColumns; ++i) {
            const int middle = slot_middle(i);
            if (share_not({middle - 30, kPictureMiddle - 30, middle + 30, kPictureMiddle + 30}, kWhite) < 0.2) return false;
            const int edge = i * kWidth / kColumns;
            if (i > 0 && share_not({edge - 8, 20, edge + 8, 110}, kWhite) > 0.02) return false;
        }
        return share_of({0, 300, kWidth, 700}, kWhite) >= 0.999;
    }

    void expect_tool_bar() const {
        // Its three buttons are white; between them the bar is all its colour.
        EXPECT_GE(share_of({0, kToolBarTop, kWidth, kToolBarBottom}, kToolBar), 0.8);
        EXPECT_GE(share_of({200, kToolBarTop, 1180, kToolBarBottom}, kToolBar), 0.98);
    }
};

TEST_F(MainWindowScreenshotTest, TemplateStartShowsSixPicturesInARowOverWhiteAndTheToolBar) {
    ASSERT_NO_FATAL_FAILURE(show([&] { return tool_bar_drawn() && pictures_drawn(); }));
    expect_tool_bar();
    for (int i = 0; i < kColumns; ++i) {
        const int middle = slot_middle(i);
        EXPECT_GE(share_not({middle - 30, kPictureMiddle - 30, middle + 30, kPictureMiddle + 30}, kWhite), 0.2)
            << "no picture in column " << i;
        // Between two columns the canvas shows through.
        if (i > 0) {
            const int edge = i * kWidth / kColumns;
            EXPECT_LE(share_not({edge - 8, 20, edge + 8, 110}, kWhite), 0.02) << "columns " << i - 1 << " and " << i;
        }
    }
    EXPECT_GE(share_of({0, 300, kWidth, 700}, kWhite), 0.999);
}

TEST_F(MainWindowScreenshotTest, BackgroundPictureFillsTheCanvasAndLeavesTheToolBar) {
    // The program writes its assets into a fresh folder before it reads the config.
    write_config("SetBackground>{" + (box.dir() / "assets" / "IMG_0228.JPG").string() + "}");
    ASSERT_NO_FATAL_FAILURE(show([&] { return tool_bar_drawn() && share_of({0, 300, kWidth, 700}, kWhite) <= 0.1; }));
    EXPECT_LE(share_of({0, 300, kWidth, 700}, kWhite), 0.1);
    expect_tool_bar();
}

}  // namespace
}  // namespace vantrel::e2e

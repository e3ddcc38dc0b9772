// The rolling text canvas: its doubled layout, its ticks and wrap-around,
// its end with its window, and the seven colour strips.

#include "support/rolling_text.h"

#include <gtest/gtest.h>

#include "support/fake_ticker.h"
#include "support/gui_harness.h"

namespace vantrel::testing {
namespace {

using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

// bgerror collects errors raised in timer callbacks, and .w is a top-level window that each canvas
// is made in.
class RollingTextTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Errors of timer callbacks land here instead of on standard error.
        tcl().define("bgerror", [this](const tk::CallArgs& args) {
            background_errors_.push_back(args.str(1));
            return tk::Obj();
        });
        tcl()("toplevel", ".w");
    }
    std::string cget(const std::string& widget, const char* option) { return tcl()(widget, "cget", option).str(); }
    // The y of each text item, in layout order.
    std::vector<long long> ys(const DynamicRollingText& t) {
        std::vector<long long> out;
        for (const std::string& id : t.text_items())
            out.push_back(static_cast<long long>(tcl()(t.path(), "coords", id).elements().at(1).to_double()));
        return out;
    }
    FakeTickerInUse ticker_;
    std::vector<std::string> background_errors_;
};

TEST_F(RollingTextTest, LaysTheLinesOutTwiceOneCopyBelowTheOther) {
    DynamicRollingText t(".w", {"a", "[exec touch x] $y {", "c"});
    EXPECT_EQ(cget(t.path(), "-width") + "x" + cget(t.path(), "-height"), "300x100");
    EXPECT_EQ(cget(t.path(), "-highlightthickness"), "0");
    ASSERT_EQ(t.text_items().size(), 6u);
    // Three lines laid out twice at 22 px steps for the 14 point font: 6 items, and 6 × 22 = 132
    // total height.
    EXPECT_EQ(ys(t), (std::vector<long long>{0, 22, 44, 66, 88, 110}));
    EXPECT_EQ(t.total_height(), 132);
    EXPECT_EQ(t.offset_y(), 0);
    EXPECT_EQ(canvas_item_texts(tcl(), t.path()),
              (Texts{"a", "[exec touch x] $y {", "c", "a", "[exec touch x] $y {", "c"}));
    for (const std::string& id : t.text_items()) {
        EXPECT_EQ(tcl()(t.path(), "coords", id).elements().at(0).to_double(), 10);
        EXPECT_EQ(tcl()(t.path(), "itemcget", id, "-anchor").str(), "nw");
        EXPECT_EQ(tcl()(t.path(), "itemcget", id, "-fill").str(), "black");
        EXPECT_EQ(tcl()(t.path(), "itemcget", id, "-font").str(), "{Noto Sans CJK TC} 14");
    }
    // The line height follows the font's size.
    RollingTextOptions small;
    small.font = {kRollingFamily, 10};
    DynamicRollingText s(".w", {"a", "b"}, small);
    // At 10 points a line is 18 px: 2 lines twice gives 4 items and 4 × 18 = 72.
    EXPECT_EQ(ys(s), (std::vector<long long>{0, 18, 36, 54}));
    EXPECT_EQ(s.total_height(), 72);
    // Each has asked for its first tick, none has come.
    EXPECT_EQ(ticker_->delays(), (std::vector<std::chrono::milliseconds>{30ms, 30ms}));
    EXPECT_EQ(t.offset_y(), 0);
}

TEST_F(RollingTextTest, BackgroundIsTheToolkitsUnlessGiven) {
    tcl()("canvas", ".w.plain");
    // The default is read from a plain canvas, so the expectation follows whatever background the
    // toolkit gives.
    const std::string toolkit_default = cget(".w.plain", "-background");
    struct Case {
        std::optional<std::string> bg;
        std::string shown;
    } cases[] = {{std::nullopt, toolkit_default}, {"yellow", "yellow"}, {"#5203fc", "#5203fc"}};
    for (const Case& c : cases) {
        RollingTextOptions options;
        options.bg = c.bg;
        DynamicRollingText t(".w", {"x"}, options);
        EXPECT_EQ(cget(t.path(), "-background"), c.shown);
    }
}

// Ticks called one by one, with no event processed meanwhile.
TEST_F(RollingTextTest, WrapsAroundOnceOneCopyHasRolledOut) {
    struct Case {
        int speed;
        int ticks_before_wrap;
    } cases[] = {{1, 65}, {5, 13}, {66, 0}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed));
        RollingTextOptions options;
        options.speed = c.speed;
        DynamicRollingText t(".w", {"a", "b", "c"}, options);
        const size_t sleeps_before = ticker_->sleeps().size();
        const std::vector<std::string> first_layout = t.text_items();
        for (int i = 1; i <= c.ticks_before_wrap; ++i) t.scroll();
        // Moved together, nothing made afresh.
        EXPECT_EQ(t.text_items(), first_layout);
        EXPECT_EQ(t.offset_y(), c.speed * c.ticks_before_wrap);
        EXPECT_EQ(ys(t).front(), -c.speed * c.ticks_before_wrap);
        EXPECT_EQ(canvas_item_texts(tcl(), t.path()).size(), 6u);
        // No pause has been recorded before the wrap.
        EXPECT_EQ(ticker_->sleeps().size(), sleeps_before);

        // The wrapping tick records a 100 ms sleep, resets the offset to 0 and rebuilds the items
        // at their first layout.
        t.scroll();
        // The wrap-around holds the whole interface for its pause.
        ASSERT_EQ(ticker_->sleeps().size(), sleeps_before + 1);
        EXPECT_EQ(ticker_->sleeps().back(), 100ms);
        EXPECT_EQ(t.offset_y(), 0);
        EXPECT_NE(t.text_items(), first_layout);
        EXPECT_EQ(ys(t), (std::vector<long long>{0, 22, 44, 66, 88, 110}));
        EXPECT_EQ(canvas_item_texts(tcl(), t.path()).size(), 6u);
        // Each case's canvas is destroyed before the next case.
        tcl()("destroy", t.path());
    }
}

TEST_F(RollingTextTest, RollsByItselfUntilItsWindowGoes) {
    RollingTextOptions options;
    options.delay = 5;
    DynamicRollingText t(".w", {"a"}, options);
    tcl()("pack", t.path());
    // One pixel a tick, a tick every 5 ms.
    struct Step {
        std::chrono::milliseconds by;
        int offset;
    } steps[] = {{4ms, 0}, {1ms, 1}, {4ms, 1}, {1ms, 2}, {10ms, 4}};
    for (const Step& step : steps) {
        ticker_->advance(step.by);
        EXPECT_EQ(t.offset_y(), step.offset) << "at " << ticker_->now().count() << " us";
        EXPECT_EQ(ys(t).front(), -step.offset);
    }
    // Rolled out (22 pixels) at 110 ms: the pause of 100 ms, then on from the top.
    ticker_->advance(90ms);
    EXPECT_EQ(t.offset_y(), 0);
    // The wrap's pause moved the fake clock from 110 to 210 ms, and the next tick is due 5 ms
    // later.
    EXPECT_EQ(ticker_->sleeps(), std::vector<std::chrono::microseconds>{100ms});
    EXPECT_EQ(ticker_->now(), 210ms);
    ticker_->advance(5ms);
    EXPECT_EQ(t.offset_y(), 1);

    tcl()("destroy", ".w");
    // The tick that falls due afterwards does nothing, and none follows it.
    EXPECT_EQ(ticker_->pending(), 1u);
    ticker_->advance(5ms);
    EXPECT_EQ(ticker_->pending(), 0u);
    EXPECT_EQ(tcl()("after", "info").str(), "");
    EXPECT_EQ(background_errors_, std::vector<std::string>{});
}

TEST_F(RollingTextTest, SevenStripsInColourOrderBelowWhatTheWindowHolds) {
    tcl()("label", ".w.first", "-text", "already there");
    tcl()("pack", ".w.first");
    // The call returns at once: the strips are added later by events, so the pump below waits for
    // them.
    super_weird_dynamic_text(".w", "?!");
    // Returned before any strip exists.
    EXPECT_EQ(tcl()("pack", "slaves", ".w").str(), ".w.first");

    // Eight packed widgets: the existing label plus seven strips.
    ASSERT_TRUE(pump_until([&] { return tcl()("pack", "slaves", ".w").elements().size() == 8; }));
    std::vector<tk::Obj> slaves = tcl()("pack", "slaves", ".w").elements();
    EXPECT_EQ(slaves[0].str(), ".w.first");
    Texts colours;
    for (size_t i = 1; i < slaves.size(); ++i) {
        const std::string strip = slaves[i].str();
        colours.push_back(cget(strip, "-background"));
        EXPECT_EQ(cget(strip, "-width") + "x" + cget(strip, "-height"), "300x100");
        EXPECT_EQ(canvas_item_texts(tcl(), strip), (Texts{"?!", "?!"}));
        // Each strip is packed with the same options as the label.
        EXPECT_EQ(tcl()("pack", "info", strip).str(), tcl()("pack", "info", ".w.first").str());
    }
    EXPECT_EQ(colours, (Texts{"red", "#fc8403", "yellow", "green", "blue", "#0313fc", "#5203fc"}));
    // Quick strips: a tick every 10 ms.
    EXPECT_EQ(ticker_->delays(), std::vector<std::chrono::milliseconds>(7, 10ms));
    tcl()("destroy", ".w");
    // Destroying .w stops every strip's ticks without raising a background error.
    ticker_->advance(10ms);
    EXPECT_EQ(ticker_->pending(), 0u);
    EXPECT_EQ(tcl()("after", "info").str(), "");
    EXPECT_EQ(background_errors_, std::vector<std::string>{});
}

}  // namespace
}  // namespace vantrel::testing

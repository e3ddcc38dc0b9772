// The about window: its layout and rolling text, the picture's animation,
// the confirmation box and what a no and a yes lead to.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "core/config_fixture.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "books/private_display.h"
#include "support/fake_ticker.h"
#include "support/gui_harness.h"

namespace vantrel::testing {
namespace {

using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

// Printed once per click on the picture, during the animation and after it as well.
constexpr const char* kClickLine = "[???]!!!!!!!!!!!!!!!!!!!!\n";
// The confirmation box's message, which the answerer matches to tell that box from the sequence's
// boxes.
constexpr const char* kConfirm = "您確定要繼續嗎?\n(繼續極大可能會導致整個程式崩潰‼️‼️‼️)";
// The two fixed messages that begin each cycle of the box sequence.
constexpr const char* kFirstFixed = "需要更新♊ ❀ ✡ ✰ ";
constexpr const char* kSecondFixed = "💧 ♐ ◻ ❒ ⇩ ♋ ◻ ◻ ❸ ☑";
// Adjacent literals join into one text, which is the first strip's.
constexpr const char* kFirstStrip = "?????????" "!!!!!!!!!";
constexpr const char* kSecondStrip =
    "🖲 ◻ 🖴 ❖ 🕗 ✂ ◻ 👓 ☪ ❿e ➢ ◻ ✍ ◻ ⇨ ♐ u9rff🖫 ⑤ 🕭 ◻ ① ◻ ✶ 🕖 ❼ ⑨ ➢ ◻ ✍ ◻ ⇨ ♐ ";
// The seven background colours that each strip text's canvases carry, in pack order.
const Texts kStripColours{"red", "#fc8403", "yellow", "green", "blue", "#0313fc", "#5203fc"};

// The sizes of the 417 frames, in order.
std::vector<int> animation_sizes() {
    // 46 sizes from 230 down to 5 in steps of 5, then 100 from 1 up, then 70 from 100 down to 31,
    // then 201 from 30 up to 230. That makes 417 frames, with 100 appearing twice in a row.
    std::vector<int> sizes;
    for (int s = 230; s >= 5; s -= 5) sizes.push_back(s);
    for (int s = 1; s <= 100; ++s) sizes.push_back(s);
    for (int s = 100; s >= 31; --s) sizes.push_back(s);
    for (int s = 30; s <= 230; ++s) sizes.push_back(s);
    return sizes;
}

// The worker's pause after each frame.
std::vector<std::chrono::microseconds> animation_pauses() {
    // One pause per frame, in the same four runs of 46, 100, 70 and 201.
    std::vector<std::chrono::microseconds> pauses;
    pauses.insert(pauses.end(), 46, 100us);
    pauses.insert(pauses.end(), 100, 5ms);
    pauses.insert(pauses.end(), 70, 3ms);
    pauses.insert(pauses.end(), 201, 5ms);
    return pauses;
}

// Ten characters of U+4E00..U+9FFF (three bytes each in UTF-8).
bool ten_ideographs(const std::string& text) {
    // Three bytes each: the lead byte must be 1110xxxx, and its low 4 bits plus 6 bits from each
    // following byte form the code point. E4 B8 80 gives 0x4000 | 0xE00 | 0, which is 0x4E00.
    if (text.size() != 30) return false;
    for (size_t i = 0; i < 30; i += 3) {
        const auto b0 = static_cast<unsigned char>(text[i]), b1 = static_cast<unsigned char>(text[i + 1]);
        const char32_t c = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (static_cast<unsigned char>(text[i + 2]) & 0x3F);
        if ((b0 & 0xF0) != 0xE0 || c < 0x4E00 || c > 0x9FFF) return false;
    }
    return true;
}

// Holds a window's path; the label and the frame are found by suffixing it.
struct About {
    std::string w;
    std::string label() const { return w + ".label"; }
    std::string label_frame() const { return w + ".label_frame"; }
};

class AboutWindowTest : public ConfigFolder {
protected:
    // bgerror is replaced so background errors are collected rather than reported, and they are
    // checked empty at close. The image names are taken as a baseline for leftovers.
    void SetUp() override {
        ConfigFolder::SetUp();
        app_ = std::make_unique<Tessary>(std::vector<std::string>{"vantrel"}, Tessary::Stage::state);
        tcl().define("bgerror", [this](const tk::CallArgs& args) {
            background_errors_.push_back(args.str(1));
            return tk::Obj();
        });
        images_before_ = images();
    }
    void TearDown() override {
        // The app goes before the folder it reads from.
        app_.reset();
        ConfigFolder::TearDown();
    }
    tk::Interp& tcl() { return *app_->interp; }
    std::string cget(const std::string& widget, const char* option) { return tcl()(widget, "cget", option).str(); }
    // pack info returns alternating option and value words. A missing option and an unpacked
    // widget both give "(not packed)".
    std::string pack_option(const std::string& widget, const char* option) {
        std::vector<tk::Obj> info = tcl()("pack", "info", widget).elements();
        for (size_t i = 0; i + 1 < info.size(); i += 2)
            if (info[i].str() == option) return info[i + 1].str();
        return "(not packed)";
    }

    // about_window must add exactly one child to the root, and the newest is taken as the last in
    // the list.
    About open() {
        auto children = [&] { return tcl()("winfo", "children", ".").elements(); };
        const size_t before = children().size();
        app_->about_window();
        tcl()("update");
        std::vector<tk::Obj> after = children();
        if (after.size() != before + 1) {
            ADD_FAILURE() << "no about window";
            return {};
        }
        return {after.back().str()};
    }
    // The size of the picture each update gives the label, in order.
    void record_frames(const About& a, std::vector<int>& sizes) {
        // The execution trace passes the traced command line as args[1]. Only the four-word
        // "configure -image name" form counts, and it records that image's width.
        std::string recorder = tcl().command(tk::with_args([this, &sizes](const tk::CallArgs& args) {
            std::vector<tk::Obj> words = args[1].elements();
            if (words.size() == 4 && words[1].str() == "configure" && words[2].str() == "-image")
                sizes.push_back(static_cast<int>(tcl()("image", "width", words[3]).to_int()));
        }));
        // Every call of the label's widget command passes through the recorder before it runs.
        tcl()("trace", "add", "execution", a.label(), "enter", recorder);
    }
    // A synthetic left click inside the label.
    void click(const About& a) { tcl()("event", "generate", a.label(), "<Button-1>", "-x", 5, "-y", 5); }
    // The program's own threads; the imaging library's workers come and go as they like.
    static size_t threads() {
        // Counts entries under /proc/self/task whose comm equals the process's own name. This is
        // Linux only.
        auto name_of = [](const std::filesystem::path& dir) {
            std::string name;
            std::getline(std::ifstream(dir / "comm"), name);
            return name;
        };
        const std::string ours = name_of("/proc/self");
        size_t n = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) n += name_of(task.path()) == ours;
        return n;
    }
    bool pump_until(const std::function<bool()>& pred, double seconds = 60) {
        return testing::pump_until(tcl(), pred, seconds);
    }
    // Runs events, and moves time on whenever the worker sleeps, until pred holds.
    bool drive_until(const std::function<bool()>& pred) {
        // Events run on the Tcl side, while the ticker's time moves only when the worker sleeps.
        return ticker_->drive_until(pred, [this] { tcl()("update"); });
    }
    Texts images() {
        Texts names;
        for (const tk::Obj& n : tcl()("image", "names").elements()) names.push_back(n.str());
        // Sorting makes the comparison ignore the order of creation.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Closes the windows and checks that nothing of them is left behind.
    void close_and_check_leftovers(const std::vector<About>& windows) {
        // Destroying the windows leaves their scheduled ticks. The extra second runs them, and
        // then no ticker or after event, image or background error may remain.
        for (const About& a : windows) tcl()("destroy", a.w);
        // Each rolling text's last tick comes and does nothing.
        ticker_->advance(1s);
        tcl()("update");
        EXPECT_EQ(ticker_->pending(), 0u);
        EXPECT_EQ(tcl()("after", "info").str(), "");
        EXPECT_EQ(images(), images_before_);
        EXPECT_EQ(background_errors_, Texts{});
    }

    // Members are destroyed in reverse order, so the display and the ticker outlive the app; the
    // app is also reset in TearDown.
    PrivateDisplay display_;
    FakeTickerInUse ticker_;
    std::unique_ptr<Tessary> app_;
    Texts images_before_;
    Texts background_errors_;
};

TEST_F(AboutWindowTest, ShowsTheRollingAboutTextBesideThePicture) {
    About a = open();
    EXPECT_EQ(tcl()("wm", "title", a.w).str(), "關於");
    EXPECT_EQ(tcl()("winfo", "width", a.w).str() + "x" + tcl()("winfo", "height", a.w).str(), "480x320");
    // "0 0" means the window is fixed in both directions.
    EXPECT_EQ(tcl()("wm", "resizable", a.w).str(), "0 0");

    // propagate 0 keeps the frame at 230x230 although the canvas inside asks for a height of 500.
    EXPECT_EQ(tcl()("winfo", "width", a.label_frame()).str() + "x" + tcl()("winfo", "height", a.label_frame()).str(),
              "230x230");
    EXPECT_EQ(pack_option(a.label_frame(), "-side"), "left");
    EXPECT_EQ(tcl()("pack", "propagate", a.label_frame()).str(), "0");

    // The label is packed right, into the window itself, with the picture at full 230x230.
    const std::string photo = cget(a.label(), "-image");
    EXPECT_EQ(tcl()("image", "width", photo).str() + "x" + tcl()("image", "height", photo).str(), "230x230");
    EXPECT_EQ(pack_option(a.label(), "-side"), "right");
    EXPECT_EQ(pack_option(a.label(), "-in"), a.w);

    std::vector<tk::Obj> in_frame = tcl()("winfo", "children", a.label_frame()).elements();
    ASSERT_EQ(in_frame.size(), 1u);
    const std::string canvas = in_frame[0].str();
    EXPECT_EQ(tcl()("winfo", "class", canvas).str(), "Canvas");
    EXPECT_EQ(cget(canvas, "-height"), "500");
    EXPECT_EQ(pack_option(canvas, "-side") + " " + pack_option(canvas, "-anchor"), "right center");
    const std::string first_item = tcl()(canvas, "find", "all").elements().at(0).str();
    EXPECT_EQ(tcl()(canvas, "itemcget", first_item, "-font").str(), "{Noto Sans CJK TC} 10");

    // 32 items: the 16 lines and then the same 16 again.
    Texts items = canvas_item_texts(tcl(), canvas);
    ASSERT_EQ(items.size(), 32u);
    const Texts lines(items.begin(), items.begin() + 16);
    EXPECT_EQ(Texts(items.begin() + 16, items.end()), lines);
    // Text lines are indented by eight spaces; empty lines carry no spaces.
    const std::string blanks(8, ' ');
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], blanks + "Vantrel");
    EXPECT_EQ(lines[2], blanks + "版本v" + std::string(globals::version));
    EXPECT_EQ(lines[6], blanks + "銘謝:");
    EXPECT_EQ(lines[7], blanks + "我自己");
    EXPECT_EQ(lines[15], blanks);
    for (size_t empty : {0, 3, 5, 12, 14}) EXPECT_EQ(lines[empty], "") << empty;
    // The credit lines' forms; the names are our own.
    struct Credit {
        size_t line;
        std::string begins, ends;
    } credits[] = {{4, blanks + "~介面靈感來自", "~"}, {8, blanks, " (技術支持)"}, {9, blanks, " (同上)"},
                   {10, blanks, "(Icon)"},            {11, blanks, "(Debug)"},    {13, blanks, " ~"}};
    for (const Credit& c : credits) {
        const std::string& l = lines[c.line];
        // A line must be longer than its fixed start and end, with no space just inside either.
        // That holds the shape of a credit without naming anyone.
        EXPECT_TRUE(l.starts_with(c.begins) && l.ends_with(c.ends) && l.size() > c.begins.size() + c.ends.size() &&
                    l[c.begins.size()] != ' ' && l[l.size() - c.ends.size() - 1] != ' ')
            << c.line << ": " << l;
    }
    close_and_check_leftovers({a});
}

TEST_F(AboutWindowTest, UnreadablePictureStopsTheBuildAfterTheFrame) {
    const std::string broken = (dir_ / "broken.png").string();
    std::ofstream(broken) << "not a picture";
    // The picture file cannot be decoded, so about_window throws. The window and its empty label
    // frame remain, and no label or canvas is created.
    app_->textures->tessary = broken;
    auto children = [&] { return tcl()("winfo", "children", ".").elements(); };
    const size_t before = children().size();
    EXPECT_ANY_THROW(app_->about_window());
    ASSERT_EQ(children().size(), before + 1);
    const std::string w = children().back().str();
    EXPECT_EQ(tcl()("wm", "title", w).str(), "關於");
    EXPECT_EQ(tcl()("winfo", "children", w).str(), w + ".label_frame");
    EXPECT_EQ(tcl()("winfo", "children", w + ".label_frame").str(), "");
}

TEST_F(AboutWindowTest, FirstClickAnimatesOnceAndANoKeepsThePicture) {
    About a = open();
    std::vector<int> frames;
    record_frames(a, frames);
    // Answers the confirmation with no. The observer notes which window the box is transient for,
    // and how many frames came before it.
    BoxAnswerer answerer("no");
    std::string box_parent;
    size_t frames_before_box = 0;
    answerer.set_observer([&](const BoxRecord& r) {
        box_parent = tcl()("wm", "transient", box_showing(r.message)).str();
        frames_before_box = frames.size();
    });
    // Taken before the click, so the worker's end shows as a return to this count.
    const size_t idle_threads = threads();

    ::testing::internal::CaptureStdout();
    click(a);
    // The second click only prints; the frames show one animation.
    click(a);  // during the animation
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(kClickLine) + kClickLine);
    // The ticker moves time whenever the worker sleeps; then real time passes until the worker
    // thread has gone.
    ASSERT_TRUE(drive_until([&] { return answerer.boxes().size() == 1; }));
    ASSERT_TRUE(pump_until([&] { return threads() == idle_threads; }));  // the worker has ended
    tcl()("update");

    // All 417 frames land before the box, each followed by its pause.
    EXPECT_EQ(frames, animation_sizes());
    EXPECT_EQ(frames_before_box, 417u);
    EXPECT_EQ(ticker_->sleeps(), animation_pauses());
    const BoxRecord box = answerer.boxes()[0];
    EXPECT_EQ(box.title, "警告");
    EXPECT_EQ(box.message, kConfirm);
    EXPECT_EQ(box.icon, "warning");
    // After a no, focus returns to the window, and the label keeps its place and the full-size
    // picture.
    EXPECT_EQ(box_parent, a.w);
    EXPECT_EQ(tcl()("focus").str(), a.w);
    EXPECT_EQ(pack_option(a.label(), "-side"), "right");
    EXPECT_EQ(tcl()("image", "width", cget(a.label(), "-image")).str(), "230");

    // Later clicks only say so; a new window plays its animation, this one not again.
    ::testing::internal::CaptureStdout();
    // A third click only prints. Window b plays its own animation, a's frames stay at 417, and the
    // second box is transient for b.
    click(a);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), kClickLine);
    About b = open();
    std::vector<int> frames_b;
    record_frames(b, frames_b);
    click(b);
    ASSERT_TRUE(drive_until([&] { return answerer.boxes().size() == 2; }));
    ASSERT_TRUE(pump_until([&] { return threads() == idle_threads; }));
    tcl()("update");
    EXPECT_EQ(frames_b, animation_sizes());
    EXPECT_EQ(frames.size(), 417u);
    EXPECT_EQ(box_parent, b.w);
    close_and_check_leftovers({a, b});
}

TEST_F(AboutWindowTest, ClosingDuringTheAnimationEndsItWithoutABox) {
    About a = open();
    std::vector<int> frames;
    record_frames(a, frames);
    BoxAnswerer answerer;
    const size_t idle_threads = threads();
    // After 20 frames the window is destroyed. The worker must end without adding a frame or
    // showing a box.
    click(a);
    ASSERT_TRUE(drive_until([&] { return frames.size() >= 20; }));
    const size_t frames_at_close = frames.size();
    tcl()("destroy", a.w);
    ASSERT_TRUE(drive_until([&] { return threads() == idle_threads; }));
    tcl()("update");
    // No frame reaches the window after it has gone.
    EXPECT_EQ(frames.size(), frames_at_close);
    EXPECT_TRUE(answerer.boxes().empty());
    close_and_check_leftovers({});
}

TEST_F(AboutWindowTest, YesBringsTheStripsAndTheWholeBoxSequence) {
    About a = open();
    // Yes to the confirmation. From then on, every box is answered ok.
    BoxAnswerer answerer("yes");
    answerer.set_observer([&](const BoxRecord& r) {
        if (r.message == kConfirm) answerer.set_answer("ok");
    });
    // Every hidden root a box is made on, and how many stand at once.
    size_t roots_made = 0, most_open = 0;
    // Top-level children of the root whose paths start with .box.
    auto open_roots = [&] {
        size_t n = 0;
        for (const tk::Obj& c : tcl()("winfo", "children", ".").elements()) n += c.str().starts_with(".box");
        return n;
    };
    // Counts only top-level .box windows, which have no further dot in the path. The count runs
    // before the toplevel exists, hence the +1.
    std::string counter = tcl().command(tk::with_args([&](const tk::CallArgs& args) {
        const std::string path = args[1].elements().at(1).str();
        if (!path.starts_with(".box") || path.find('.', 1) != std::string::npos) return;
        ++roots_made;
        most_open = std::max(most_open, open_roots() + 1);
    }));
    tcl()("trace", "add", "execution", "toplevel", "enter", counter);
    const size_t idle_threads = threads();

    click(a);
    // 15 packed children: the label frame plus 7 colours times 2 texts. The label is unpacked.
    ASSERT_TRUE(drive_until([&] { return tcl()("pack", "slaves", a.w).elements().size() == 15; }));
    EXPECT_EQ(tcl()("winfo", "manager", a.label()).str(), "");
    // Seven strips of each text, each text's in colour order.
    std::map<std::string, Texts> colours_of;
    std::vector<tk::Obj> slaves = tcl()("pack", "slaves", a.w).elements();
    EXPECT_EQ(slaves[0].str(), a.label_frame());
    // Each strip canvas holds two text items. The first item's text groups the colours, which must
    // follow kStripColours for both texts.
    for (size_t i = 1; i < slaves.size(); ++i) {
        Texts texts = canvas_item_texts(tcl(), slaves[i].str());
        ASSERT_EQ(texts.size(), 2u);
        colours_of[texts[0]].push_back(cget(slaves[i].str(), "-background"));
    }
    EXPECT_EQ(colours_of, (std::map<std::string, Texts>{{kFirstStrip, kStripColours}, {kSecondStrip, kStripColours}}));

    // The confirmation and 2,929 boxes; then nothing of them is left. Time
    // stands still meanwhile, so the answerer catches every box.
    ASSERT_TRUE(drive_until([&] { return roots_made == 2930 && open_roots() == 0 && threads() == idle_threads; }))
        << roots_made << " boxes made, " << open_roots() << " open, " << threads() << " threads of " << idle_threads;
    tcl()("update");
    // At most 20 boxes stand at once.
    EXPECT_LE(most_open, 20u);

    // Each box's time-out, in the order the boxes were made: in each cycle
    // the two fixed boxes, then 99 random times.
    std::vector<int> timeouts;
    // Rolling texts tick below 300 ms, so this filter keeps only the boxes' time-outs.
    for (std::chrono::milliseconds d : ticker_->delays())
        if (d >= 300ms) timeouts.push_back(static_cast<int>(d.count()));  // the rolling texts tick faster
    ASSERT_EQ(timeouts.size(), 2929u);
    for (size_t i = 0; i < timeouts.size(); ++i) {
        // The first two boxes of each 101-box cycle are the fixed ones, at 300 ms.
        if (i % 101 < 2)
            EXPECT_EQ(timeouts[i], 300) << i;
        else
            EXPECT_TRUE(timeouts[i] >= 500 && timeouts[i] <= 1800) << i << ": " << timeouts[i];
    }

    // What the boxes showed; within one look the answerer may see them in any order.
    std::vector<BoxRecord> boxes = answerer.boxes();
    // boxes[1] and boxes[2] are the first cycle's fixed boxes; later ones are counted without
    // regard to order.
    ASSERT_EQ(boxes.size(), 2930u);
    EXPECT_EQ(boxes[0].message, kConfirm);
    EXPECT_EQ(boxes[1].title + " " + boxes[1].message + " " + boxes[1].icon, std::string("警告 ") + kFirstFixed + " warning");
    EXPECT_EQ(boxes[2].title + " " + boxes[2].message + " " + boxes[2].icon, std::string("錯誤 ") + kSecondFixed + " error");
    size_t random = 0, first = 0, second = 0;
    for (size_t i = 1; i < boxes.size(); ++i) {
        const BoxRecord& b = boxes[i];
        if (b.message == kFirstFixed) {
            ++first;
            EXPECT_EQ(b.title + " " + b.icon, "警告 warning");
            continue;
        }
        if (b.message == kSecondFixed) {
            ++second;
            EXPECT_EQ(b.title + " " + b.icon, "錯誤 error");
            continue;
        }
        ++random;
        EXPECT_TRUE(ten_ideographs(b.message) && ten_ideographs(b.title)) << b.title << " / " << b.message;
        EXPECT_TRUE(b.icon == "information" || b.icon == "warning" || b.icon == "error") << b.icon;
    }
    // 29 of each fixed box, and 29 times 99 random boxes, which is 2871.
    EXPECT_EQ(first, 29u);
    EXPECT_EQ(second, 29u);
    EXPECT_EQ(random, 2871u);
    close_and_check_leftovers({a});
}

}  // namespace
}  // namespace vantrel::testing

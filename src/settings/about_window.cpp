// The about window: name, version and credits rolling beside the program's
// picture. A click on the picture plays its animation once; a yes in the box
// that follows fills the window with coloured strips and runs the box sequence.

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/event.h"
#include "core/globals.h"
#include "core/tessary.h"
#include "platform/imaging.h"
#include "settings/about_boxes.h"
#include "support/console.h"
#include "support/rolling_text.h"
#include "support/text_lines.h"
#include "tk/fixed_window.h"
#include "tk/message_box.h"
#include "tk/ticker.h"

namespace vantrel {

namespace {

using namespace std::chrono_literals;

// {} stands for the version.
constexpr std::string_view kAboutText =
    "\n"
    "        Vantrel\n"
    "        版本v{}\n"
    "\n"
    "        ~介面靈感來自Folinex~\n"
    "\n"
    "        銘謝:\n"
    "        我自己\n"
    "        Mira Tollen (技術支持)\n"
    "        Talvenor AI (同上)\n"
    "        Sekvora(Icon)\n"
    "        Querynest(Debug)\n"
    "\n"
    "        Orren Vask ~\n"
    "\n"
    "        ";

constexpr const char* kConfirm = "您確定要繼續嗎?\n(繼續極大可能會導致整個程式崩潰\u203C\uFE0F\u203C\uFE0F\u203C\uFE0F)";
constexpr const char* kFirstStrip = "?????????" "!!!!!!!!!";  // split: no trigraph warning
constexpr const char* kSecondStrip =
    "🖲 ◻ 🖴 ❖ 🕗 ✂ ◻ 👓 ☪ ❿e ➢ ◻ ✍ ◻ ⇨ ♐ u9rff🖫 ⑤ 🕭 ◻ ① ◻ ✶ 🕖 ❼ ⑨ ➢ ◻ ✍ ◻ ⇨ ♐ ";

// One phase of the animation: square frames from `from` to `to`.
struct Phase {
    int from, to, step;
    std::chrono::microseconds pause;  // after each frame
};
constexpr Phase kPhases[] = {
    {230, 5, -5, 100us},
    {1, 100, 1, 5000us},
    {100, 31, -1, 3000us},
    {30, 230, 1, 5000us},
};

std::string about_text_with(std::string_view version) {
    std::string text(kAboutText);
    text.replace(text.find("{}"), 2, version);
    return text;
}

// What one about window's handlers and its worker share.
struct AboutWindow {
    std::string about, label_frame, label;
    std::string photo;  // the picture the label shows; UI thread
    Event easter_egg_started;
    std::atomic<bool> closed{false};
};

// A frame of the animation, on the UI thread. The label holds the only
// reference to its picture: the one it replaces goes.
void update_image(AboutWindow& d, const std::string& p) {
    tk::Interp& tcl = tk::UiThread::interp();
    if (d.closed) {
        tcl("image", "delete", p);
        return;
    }
    tcl(d.label, "configure", "-image", p);
    tcl("image", "delete", d.photo);
    d.photo = p;
}

// The animation worker.
void become_small_and_big(Tessary& app, const std::shared_ptr<AboutWindow>& d) {
    const std::string picture = app.textures->tessary;
    const std::shared_ptr<tk::Ticker> ticker = tk::ticker();
    for (const Phase& phase : kPhases) {
        for (int size = phase.from;; size += phase.step) {
            if (d->closed) return;
            std::string p = app.resize_picture(picture, size, size);
            // Not waited for: the worker's pace is the resize and the pause.
            tk::UiThread::post([d, p] { update_image(*d, p); });
            ticker->sleep(phase.pause);
            if (size == phase.to) break;
        }
    }
    if (d->closed) return;

    tk::BoxRequest confirm;
    confirm.icon = "warning";
    confirm.title = "警告";
    confirm.message = kConfirm;
    confirm.yes_no = true;
    confirm.parent = d->about;
    try {
        const bool yes = tk::run_box(confirm) == "yes";
        tk::UiThread::call([&] { tk::UiThread::interp()("focus", "-force", d->about); });
        if (!yes) return;
        tk::UiThread::call([&] { tk::UiThread::interp()("pack", "forget", d->label); });
    } catch (const tk::TclError&) {
        // The window went meanwhile: the worker ends with it.
        if (d->closed) return;
        throw;
    }
    super_weird_dynamic_text(d->about, kFirstStrip);
    super_weird_dynamic_text(d->about, kSecondStrip);
    // Its boxes are not the window's: the run goes on when it closes.
    std::mt19937 rng(std::random_device{}());
    about::run_box_sequence(about::qiv_boxes(), rng);
}

}  // namespace

void Tessary::about_window() {
    tk::Interp& tcl = *interp;
    auto d = std::make_shared<AboutWindow>();
    d->about = tcl.new_window_path(window, "about");
    const std::string& about = d->about;
    tk::make_fixed_window(tcl, about, "關於", "480x320", textures->about_icon);

    const std::string about_text = about_text_with(globals::version);
    const std::vector<std::string_view> lines = lines_of(about_text);
    const std::vector<std::string> line_list(lines.begin(), lines.end());

    d->label_frame = about + ".label_frame";
    tcl("frame", d->label_frame, "-width", 230, "-height", 230);
    tcl("pack", d->label_frame, "-side", "left");
    tcl("pack", "propagate", d->label_frame, 0);

    const std::string photo = resize_picture(textures->tessary, 230, 230);
    d->label = about + ".label";
    tcl("label", d->label, "-image", photo);
    d->photo = photo;
    // The label goes only with the window, and before it, while the
    // window's commands still exist.
    auto closing = [d] {
        if (d->closed.exchange(true)) return;
        tk::UiThread::interp()("image", "delete", d->photo);
    };
    tcl("bind", d->label, "<Destroy>", tcl.command(closing, about));
    tcl("pack", d->label, "-side", "right");

    RollingTextOptions options;
    options.font = {kRollingFamily, 10};
    options.height = 500;
    DynamicRollingText text(d->label_frame, line_list, options);
    tcl("pack", text.path(), "-side", "right", "-anchor", "center");

    auto label_easter_egg = [this, d] {
        console::say("[???]!!!!!!!!!!!!!!!!!!!!");
        if (d->easter_egg_started.is_set()) return;
        start_daemon([this, d] { become_small_and_big(*this, d); });
        d->easter_egg_started.set();
    };
    tcl("bind", d->label, "<Button-1>", tcl.command(label_easter_egg, about));
}

}  // namespace vantrel

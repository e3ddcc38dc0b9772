/*
 * Rolls text up a canvas. The handle and every pending tick share one State through a shared_ptr,
 * so the animation keeps its data after the handle is gone. The constructor makes the canvas, lays
 * out two stacked copies of the lines and schedules a tick. Each tick checks that the canvas still
 * exists and moves all items up; after one copy's height it waits, lays the items out again and
 * schedules the next tick.
 */
#include "support/rolling_text.h"

#include <chrono>

#include "core/daemon_thread.h"
#include "tk/interp.h"
#include "tk/ticker.h"
#include "tk/ui_thread.h"

namespace vantrel {

struct DynamicRollingText::State {
    std::string path;
    std::vector<std::string> lines;
    int speed = 1;
    int delay = 30;
    double next_time_delay = 0.1;
    RollingFont font;
    std::vector<std::string> text_items;
    int offset_y = 0;
    int total_height = 0;
    std::shared_ptr<tk::Ticker> ticker;  // the time it rolls by
};

namespace {

using State = DynamicRollingText::State;

void create_text_items(State& s) {
    tk::Interp& tcl = tk::UiThread::interp();
    s.text_items.clear();
    tcl(s.path, "delete", "all");
    // The line pitch is the font size plus 8 pixels: size 14 with three lines gives 22-pixel
    // lines, a second copy starting at y 66, and a total_height of 132.
    const int line_height = s.font.size + 8;
    const tk::Obj font = tk::Obj::list({s.font.family, s.font.size});
    int y = 0;
    for (int copy = 0; copy < 2; ++copy) {
        for (const std::string& line : s.lines) {
            s.text_items.push_back(
                tcl(s.path, "create", "text", 10, y, "-anchor", "nw", "-text", line, "-font", font, "-fill", "black")
                    .str());
            y += line_height;
        }
    }
    s.total_height = y;
}

// Declared ahead because schedule_tick and tick call each other.
void tick(const std::shared_ptr<State>& state);

// The pending tick holds the state; once the canvas is gone the last tick lets it go.
void schedule_tick(const std::shared_ptr<State>& state) {
    state->ticker->after(std::chrono::milliseconds(state->delay), [state] { tick(state); });
}

void scroll(const std::shared_ptr<State>& state) {
    State& s = *state;
    tk::Interp& tcl = tk::UiThread::interp();
    // Between wrap-arounds one move of every item, nothing made afresh.
    tcl(s.path, "move", "all", 0, -s.speed);
    s.offset_y += s.speed;
    // Half the height is one copy: with total_height 132 and speed 1, the wrap comes after 66
    // ticks, about two seconds at the 30 ms default.
    if (s.offset_y >= s.total_height / 2) {
        s.offset_y = 0;
        // A plain wait: the whole user interface pauses with it.
        s.ticker->sleep(std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::duration<double>(s.next_time_delay)));
        // Laying the items out afresh puts the first copy back at y 0, undoing the accumulated
        // moves.
        create_text_items(s);
    }
    schedule_tick(state);
}

// Once the canvas is gone a tick does nothing, and none follows it.
void tick(const std::shared_ptr<State>& state) {
    // Tk answers winfo exists with 1 or 0.
    if (tk::UiThread::interp()("winfo", "exists", state->path).str() == "1") scroll(state);
}

}  // namespace

DynamicRollingText::DynamicRollingText(const std::string& master, std::vector<std::string> text_lines,
                                       const RollingTextOptions& options)
    : state_(std::make_shared<State>()) {
    tk::Interp& tcl = tk::UiThread::interp();
    State& s = *state_;
    s.path = tcl.new_window_path(master, "rolling_text");
    tcl("canvas", s.path, "-width", options.width, "-height", options.height, "-highlightthickness", 0);
    s.lines = std::move(text_lines);
    s.speed = options.speed;
    s.delay = options.delay;
    s.next_time_delay = options.next_time_delay;
    s.font = options.font;
    if (options.bg) tcl(s.path, "configure", "-background", *options.bg);
    s.ticker = tk::ticker();
    // Qualified so the call reaches the free function, not the member of the same name.
    vantrel::create_text_items(s);
    schedule_tick(state_);
}

const std::string& DynamicRollingText::path() const { return state_->path; }
// The member forwards to the same free function that the ticks use.
void DynamicRollingText::create_text_items() { vantrel::create_text_items(*state_); }
void DynamicRollingText::scroll() { vantrel::scroll(state_); }
const std::vector<std::string>& DynamicRollingText::lines() const { return state_->lines; }
int DynamicRollingText::speed() const { return state_->speed; }
int DynamicRollingText::delay() const { return state_->delay; }
double DynamicRollingText::next_time_delay() const { return state_->next_time_delay; }
const RollingFont& DynamicRollingText::font() const { return state_->font; }
const std::vector<std::string>& DynamicRollingText::text_items() const { return state_->text_items; }
int DynamicRollingText::offset_y() const { return state_->offset_y; }
int DynamicRollingText::total_height() const { return state_->total_height; }

void super_weird_dynamic_text(const std::string& master, const std::string& text) {
    start_daemon([master, text] {
        for (const char* colour : {"red", "#fc8403", "yellow", "green", "blue", "#0313fc", "#5203fc"}) {
            tk::UiThread::call([&] {
                RollingTextOptions options;
                options.delay = 10;
                options.next_time_delay = 0.001;
                options.bg = colour;
                // The handle ends with this lambda, while the canvas rolls on, held by its pending
                // tick.
                DynamicRollingText strip(master, {text}, options);
                tk::UiThread::interp()("pack", strip.path());
            });
        }
    });
}

}  // namespace vantrel

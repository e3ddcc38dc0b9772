/*
 * Shows a worker's newest text in a Tk label without the worker waiting for the UI thread. show
 * stores the text under the mutex and posts an update only when none is in flight and a frame has
 * passed. update, on the UI thread, takes whatever is newest. settle posts leftover text. Shared
 * is reference-counted, so a posted update keeps it alive after the StatusLine is gone. gone is
 * set when the label is destroyed, when posting fails, or when configure throws.
 */
#include "books/status_line.h"

#include <atomic>
#include <mutex>

#include "tk/ui_thread.h"

namespace vantrel {

namespace {
// About one frame of a 60 Hz display.
constexpr std::chrono::milliseconds kFrame{16};
}  // namespace

struct StatusLine::Shared {
    std::string label;
    std::shared_ptr<PacingClock> clock;
    std::atomic<bool> gone{false};

    std::mutex mutex;  // guards what follows
    std::string newest;
    // This starts as true, so settle before any show posts nothing.
    bool newest_taken = true;  // by an update
    bool in_flight = false;
    // The first show always posts, because no earlier post exists to measure a frame from.
    bool shown_once = false;
    PacingClock::time_point last_post{};

    // UI thread: the newest text into the label.
    void update() {
        std::string text;
        {
            std::lock_guard lock(mutex);
            text = newest;
            newest_taken = true;
            in_flight = false;
        }
        // The newest text is taken before this check, so a destroyed label still clears in_flight
        // and the slot.
        if (gone) return;
        try {
            tk::UiThread::interp()(label, "configure", "-text", text);
        } catch (const std::exception&) {
            gone = true;
        }
    }
};

StatusLine::StatusLine(tk::Interp& tcl, std::string label, std::shared_ptr<PacingClock> clock)
    : shared_(std::make_shared<Shared>()) {
    shared_->label = std::move(label);
    shared_->clock = std::move(clock);
    // The handler goes with the label's top-level window, which Tk destroys
    // after the label.
    const std::string top = tcl("winfo", "toplevel", shared_->label).str();
    std::weak_ptr<Shared> weak = shared_;
    tcl("bind", shared_->label, "<Destroy>", tcl.command([weak] {
            // Only a weak reference is held, so the binding never keeps Shared alive.
            if (auto s = weak.lock()) s->gone = true;
        }, top));
}

bool StatusLine::show(std::string_view text) {
    Shared& s = *shared_;
    const PacingClock::time_point now = s.clock->now();
    std::lock_guard lock(s.mutex);
    s.newest.assign(text);
    s.newest_taken = false;
    // The text is stored before this test, so a skipped call still leaves it for the pending
    // update or for settle. For example, a post at t = 0 ms lets a show at 10 ms only store its
    // text, and a show at 16 ms or later posts again.
    if (s.in_flight || s.gone || (s.shown_once && now - s.last_post < kFrame)) return false;
    s.shown_once = true;
    s.last_post = now;
    return post_locked();
}

void StatusLine::settle() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->newest_taken && !shared_->in_flight && !shared_->gone) post_locked();
}

bool StatusLine::post_locked() {
    Shared& s = *shared_;
    s.in_flight = true;
    // A failed post means the UI loop has ended, so the line is marked gone and nothing more is
    // posted.
    if (!tk::UiThread::post([shared = shared_] { shared->update(); })) {
        s.in_flight = false;
        s.gone = true;
        return false;
    }
    return true;
}

bool StatusLine::gone() const { return shared_->gone; }

}  // namespace vantrel

#pragma once
// A worker's newest text in a label, at most once per display frame. The
// worker never waits for the UI thread: it stores its newest text, and one
// posted update at a time carries whatever is newest when it runs.

#include <memory>
#include <string>
#include <string_view>

#include "books/pacing_clock.h"
#include "tk/interp.h"

namespace vantrel {

class StatusLine {
public:
    // UI thread; `label` must exist. It is watched from now on: once it is
    // destroyed, gone() holds.
    StatusLine(tk::Interp& tcl, std::string label, std::shared_ptr<PacingClock> clock);

    // Worker thread. True when this call posted an update.
    bool show(std::string_view text);
    // Worker thread, when it shows nothing more: the newest text goes to the
    // label even inside the frame, so that a label left standing names the
    // last text shown.
    void settle();
    // True once the label has been destroyed (or the UI loop has ended).
    bool gone() const;

private:
    bool post_locked();  // with the shared mutex held
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vantrel

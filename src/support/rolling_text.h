#pragma once
// A canvas that rolls a list of text lines upward without end, and strips of
// one text rolling in seven colours. UI thread, except where said otherwise.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/dialog_style.h"

namespace vantrel {

struct RollingFont {
    std::string family;
    int size;  // in points; a line is size + 8 pixels high
};

// Arial's stand-in: it has the Latin letters, and Han text in Traditional Chinese glyphs.
inline constexpr const char* kRollingFamily = style::kUiFamily;

struct RollingTextOptions {
    int width = 300;   // pixels
    int height = 100;  // pixels
    int speed = 1;     // pixels up per tick
    int delay = 30;    // milliseconds from one tick to the next
    RollingFont font{kRollingFamily, 14};
    double next_time_delay = 0.1;  // seconds of pause at each wrap-around
    std::optional<std::string> bg;  // absent: the toolkit's default background
};

// The canvas holds the lines twice, one copy below the other; once a copy
// has rolled out at the top it pauses and lays the lines out afresh. It ticks
// for as long as the canvas exists. A handle: copies share one canvas, and
// the canvas goes on rolling when every handle is gone.
class DynamicRollingText {
public:
    // Makes the canvas inside master (the caller packs or grids path()) and
    // schedules its first tick.
    DynamicRollingText(const std::string& master, std::vector<std::string> text_lines,
                       const RollingTextOptions& options = {});

    const std::string& path() const;
    // Deletes every item and lays the lines out afresh, twice.
    void create_text_items();
    // One tick; schedules the next.
    void scroll();

    const std::vector<std::string>& lines() const;
    int speed() const;
    int delay() const;
    double next_time_delay() const;
    const RollingFont& font() const;
    const std::vector<std::string>& text_items() const;  // canvas item ids, in layout order
    int offset_y() const;                                // rolled since the last wrap-around
    int total_height() const;                            // of both copies

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Adds seven rolling strips of `text` to master, red to violet from top to
// bottom, below what it holds. Returns at once: a thread of its own asks the
// UI thread for each strip in turn. Callable from any thread.
void super_weird_dynamic_text(const std::string& master, const std::string& text);

}  // namespace vantrel

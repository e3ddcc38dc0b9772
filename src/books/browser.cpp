#include <system_error>

#include "core/tessary.h"
#include "platform/process.h"

namespace vantrel {

// The default browser through xdg-open: not waited for, nothing shown, its
// chatter kept off our console; a thread of its own reaps it.
void Tessary::open_browser() {
    try {
        platform::start_detached(platform::find_executable("xdg-open"), {"xdg-open", VANTREL_START_PAGE},
                                 platform::ChildOutput::discard);
    } catch (const std::system_error&) {
        // No opener: the button does nothing, as before.
    }
}

}  // namespace vantrel

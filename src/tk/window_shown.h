#pragma once
// Work that waits until a window is on the screen. UI thread only.

#include <functional>
#include <string>

#include "tk/interp.h"

namespace vantrel::tk {

// Runs `fn` once, after the top-level `window` was first mapped and the
// display has settled: the server has answered every request, and none of the
// map, configure and expose events it had sent by then, nor the redraws they
// ask for, are pending. A busy server may still send an expose event later.
// When the window is withdrawn (nothing will map it soon), once the display
// has settled from the next idle time on. Not run when the window is destroyed
// first. An error of `fn` is reported as a handler's error.
void when_first_shown(Interp& interp, const std::string& window, std::function<void()> fn);

}  // namespace vantrel::tk

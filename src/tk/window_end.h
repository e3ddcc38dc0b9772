#pragma once
// What a window leaves behind when it goes. UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "tk/interp.h"

namespace vantrel::tk {

// Runs `fn` once, when `window` is destroyed: after its children are gone, so
// no widget of it still holds a variable then. Not run when the interpreter
// itself is being deleted.
void when_destroyed(Interp& interp, const std::string& window, std::function<void()> fn);

// Unsets the global variables `names` when `window` is destroyed.
void unset_when_destroyed(Interp& interp, const std::string& window, std::vector<std::string> names);

}  // namespace vantrel::tk

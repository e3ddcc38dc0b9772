#pragma once
// Text properties on a toplevel's client window (Tk's wrapper window
// that is the parent of its own and carries WM_NAME), e.g. _GTK_THEME_VARIANT.

#include <functional>
#include <string>
#include <string_view>

#include "tk/interp.h"

namespace vantrel::tk {

// Sets the UTF8_STRING property `name` on the frame of `toplevel`. Tk makes
// the frame when the toplevel is first mapped, so before that the property is
// set at the first map; a failure then goes to on_error.
void set_frame_property(Interp& interp, std::string_view toplevel, std::string_view name, std::string_view value,
                        std::function<void(const std::string&)> on_error);

}  // namespace vantrel::tk

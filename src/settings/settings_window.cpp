#include "core/tessary.h"

// The settings window is still being built; its button does nothing until then.

namespace vantrel {

void Tessary::settings_window() {}

}  // namespace vantrel

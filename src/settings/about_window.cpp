#include "core/tessary.h"

// The about window is still being built; its button does nothing until then.

namespace vantrel {

void Tessary::about_window() {}

}  // namespace vantrel

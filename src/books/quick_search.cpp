#include "core/tessary.h"

// The quick search window is still being built; its button does nothing until then.

namespace vantrel {

void Tessary::lightweight_search_window() {}

}  // namespace vantrel

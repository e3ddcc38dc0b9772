#include "core/tessary.h"

// Windows that are still being built; their buttons do nothing until then.

namespace vantrel {

void Tessary::lightweight_search_window() {}
void Tessary::cache_book() {}
void Tessary::about_window() {}
void Tessary::settings_window() {}

}  // namespace vantrel

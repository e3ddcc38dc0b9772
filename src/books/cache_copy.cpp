#include "core/tessary.h"

// The cache copy is still being built; its button does nothing until then.

namespace vantrel {

void Tessary::cache_book() {}

}  // namespace vantrel

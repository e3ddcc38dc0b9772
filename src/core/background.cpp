#include "core/tessary.h"

// The scheduler arrives with its own work; until then its thread ends at once
// and a restart does nothing.

namespace vantrel {

void Tessary::auto_book_main() {}
void Tessary::reset_auto_book_thread() {}

}  // namespace vantrel

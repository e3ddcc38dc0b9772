#include "core/tessary.h"

// The background services arrive one by one; until then their threads end at once.

namespace vantrel {

void Tessary::tessary_tray_main() {}
void Tessary::auto_book_main() {}
void Tessary::tessary_socket_server() {}

}  // namespace vantrel

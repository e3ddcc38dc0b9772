#include "core/tessary.h"
#include "tk/ui_thread.h"

namespace vantrel {

void Tessary::main() {
    interp->main_loop();
    tk::UiThread::detach();
}

}  // namespace vantrel

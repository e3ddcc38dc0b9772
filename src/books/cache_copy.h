#pragma once
// The cache copy: at most one runs at a time, whichever dialog started it.

namespace vantrel {

// True from the press that starts a copy until its worker has ended.
bool cache_copy_running();

}  // namespace vantrel

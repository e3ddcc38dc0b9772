#include "platform/memory.h"

#include <malloc.h>

namespace vantrel::platform {

void return_free_memory() { malloc_trim(0); }

}  // namespace vantrel::platform

#pragma once
// The process's heap.

namespace vantrel::platform {

// Hands the heap's free pages back to the system. The allocator keeps what a
// closed window freed otherwise, so a big window opened again and again would
// raise the resident memory by its own size once more.
void return_free_memory();

}  // namespace vantrel::platform

#pragma once
// The process's heap.

#include <cstddef>

namespace vantrel::platform {

// Asks that the pages of [p, p + bytes) that nothing touched yet come as huge
// pages where the system has them: a big array then costs a few page faults
// instead of one for each 4 KiB. Only the whole huge pages inside the range
// are asked for, so a small range is left as it is.
void prefer_huge_pages(void* p, size_t bytes);
// prefer_huge_pages for the room of a vector, which must be reserved and
// not yet filled.
template <typename Vector>
void prefer_huge_pages_for(Vector& v) {
    prefer_huge_pages(v.data(), v.capacity() * sizeof(*v.data()));
}

// Hands the heap's free pages back to the system. The allocator keeps what a
// closed window freed otherwise, so a big window opened again and again would
// raise the resident memory by its own size once more.
void return_free_memory();

}  // namespace vantrel::platform

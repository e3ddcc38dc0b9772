#pragma once
// Big pieces of work split into parts that a few threads do at once.

#include <cstddef>
#include <functional>
#include <utility>

namespace vantrel::platform {

// How many parts a big piece of work is split into: one per core, at most four.
size_t part_count();

// [first, last) of part `part` when `count` items are split into `parts`.
std::pair<size_t, size_t> part_range(size_t count, size_t parts, size_t part);

// work(0) .. work(parts - 1) at once: each but the first on a thread of its
// own, the first on this one; back when all are done. A part whose thread
// cannot start is done on this one. What a part throws is thrown here once
// all are done (the first part's first).
void in_parts(size_t parts, const std::function<void(size_t)>& work);

}  // namespace vantrel::platform

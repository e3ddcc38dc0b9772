/*
 * Runs a job split into parts, the first on the calling thread and the rest on threads started for
 * this call and joined before returning, and splits item counts into even ranges.
 */
#include "platform/in_parts.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vantrel::platform {

// hardware_concurrency can report 0, which the clamp turns into 1.
size_t part_count() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4); }

std::pair<size_t, size_t> part_range(size_t count, size_t parts, size_t part) {
    const size_t each = count / parts;
    // The last part takes the remainder: 10 items in 3 parts gives [0,3), [3,6), [6,10).
    return {each * part, part + 1 == parts ? count : each * (part + 1)};
}

void in_parts(size_t parts, const std::function<void(size_t)>& work) {
    std::vector<std::exception_ptr> failed(parts);
    auto guarded = [&](size_t i) {
        try {
            work(i);
        } catch (...) {
            failed[i] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < parts; ++i) {
        try {
            helpers.emplace_back(guarded, i);
        } catch (const std::system_error&) {
            // A thread that cannot start has its part done here, in order.
            guarded(i);
        }
    }
    guarded(0);
    for (std::thread& t : helpers) t.join();
    // Exceptions are rethrown in part order, so the lowest failing part's one wins.
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

}  // namespace vantrel::platform

#pragma once
// Where the disk search and the cache copy take their pacing from: the disk
// search's start wait and the display frames of both status lines. Tests put
// a clock of their own on the application object.

#include <chrono>
#include <memory>

namespace vantrel {

class PacingClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~PacingClock() = default;
    virtual time_point now() = 0;
    // Blocks the calling thread for d.
    virtual void sleep(std::chrono::milliseconds d) = 0;
};

// The steady clock and real sleeps.
std::shared_ptr<PacingClock> steady_pacing_clock();

}  // namespace vantrel

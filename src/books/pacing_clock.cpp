/*
 * Gives the real pacing clock: now reads std::chrono::steady_clock, and sleep blocks the calling
 * thread with sleep_for.
 */
#include "books/pacing_clock.h"

#include <thread>

namespace vantrel {

namespace {

class SteadyClock final : public PacingClock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

std::shared_ptr<PacingClock> steady_pacing_clock() { return std::make_shared<SteadyClock>(); }

}  // namespace vantrel

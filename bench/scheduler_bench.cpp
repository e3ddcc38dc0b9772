// What an idle scheduler does each second with 1,000 schedules: one pass
// (a clock reading and 1,000 comparisons), and what it does once per
// thread: parsing the lines.

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "scheduler/scheduler_run.h"
#include "scheduler_schedules.h"

namespace {

using namespace vantrel;

// The system's wall clock, but sleeps return at once and the run stops
// after the benchmark's iterations.
class PassClock final : public scheduler::Clock {
public:
    PassClock(Event& stop, benchmark::State& state) : stop_(stop), state_(state) {}
    scheduler::LocalTime now() override { return scheduler::system_clock()->now(); }
    void sleep(std::chrono::milliseconds) override {
        if (!state_.KeepRunning()) stop_.set();
    }
    void after(std::chrono::milliseconds, std::function<void()>) override {}

private:
    Event& stop_;
    benchmark::State& state_;
};

void BM_IdlePass1000(benchmark::State& state) {
    const std::vector<std::string> lines = idle_schedules();
    Event stop;
    PassClock clock(stop, state);
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    // Each iteration is one pass, counted at its sleep; the first also holds
    // the parse, which the many passes make small.
    if (state.KeepRunning()) scheduler::run(clock, stop, lines, [](const std::string&) {});
    std::cout.rdbuf(out);
}
BENCHMARK(BM_IdlePass1000);

void BM_Parse1000(benchmark::State& state) {
    const std::vector<std::string> lines = idle_schedules();
    std::ostringstream report;
    for (auto _ : state) benchmark::DoNotOptimize(scheduler::parse_schedule_lines(lines, report));
    if (!report.str().empty()) state.SkipWithError("a schedule did not parse");
}
BENCHMARK(BM_Parse1000);

}  // namespace

BENCHMARK_MAIN();

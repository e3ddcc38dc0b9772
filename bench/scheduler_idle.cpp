// CPU time of a real scheduler run, system clock and real sleeps, holding
// 1,000 schedules of which none falls due, over a stretch of wall time
// (default 60 seconds). Prints the scheduler thread's CPU time and its share
// of one core; the run's start-up (parsing) is counted in.
//
//   scheduler_idle [seconds]

#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "scheduler/scheduler_run.h"
#include "scheduler_schedules.h"

namespace {

double seconds_of(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantrel;
    const double wall = argc > 1 ? std::atof(argv[1]) : 60.0;
    const std::vector<std::string> lines = idle_schedules();
    Event stop;
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());  // the run's start line

    std::thread runner([&] {
        scheduler::run(*scheduler::system_clock(), stop, lines, [](const std::string&) {});
    });
    clockid_t runner_cpu;
    pthread_getcpuclockid(runner.native_handle(), &runner_cpu);

    const double start = seconds_of(CLOCK_MONOTONIC);
    std::this_thread::sleep_for(std::chrono::duration<double>(wall));
    const double cpu = seconds_of(runner_cpu);  // read while the thread still lives
    const double elapsed = seconds_of(CLOCK_MONOTONIC) - start;
    stop.set();
    runner.join();
    std::cout.rdbuf(out);

    std::printf("scheduler thread, 1000 idle schedules, %.1f s wall: %.6f s CPU = %.5f %% of one core\n", elapsed,
                cpu, 100.0 * cpu / elapsed);
    return 0;
}

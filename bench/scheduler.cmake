# The scheduler with 1,000 idle schedules: one pass and the parse
# (Google Benchmark), and the CPU share of a real run over a minute.
add_executable(scheduler_bench scheduler_bench.cpp)
target_link_libraries(scheduler_bench PRIVATE vantrel_app PkgConfig::BENCHMARK)

add_executable(scheduler_idle scheduler_idle.cpp)
target_link_libraries(scheduler_idle PRIVATE vantrel_app)

# Load on the control port of a running copy (driven by bench/control_load_run).
add_executable(control_load control_load.cpp)
target_link_libraries(control_load PRIVATE Threads::Threads)

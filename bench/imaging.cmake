# The background redraw and its resize step; background_redraw_vs_pillow runs
# it beside Pillow. Included from bench/CMakeLists.txt.
add_executable(imaging_bench ${CMAKE_CURRENT_LIST_DIR}/imaging_bench.cpp)
target_link_libraries(imaging_bench PRIVATE vantrel_tk PkgConfig::BENCHMARK PkgConfig::VIPS)

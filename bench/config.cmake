# Tessary.load_config on 100,000 book lines against reading and splitting the file.
add_executable(config_bench config_bench.cpp)
target_link_libraries(config_bench PRIVATE vantrel_app PkgConfig::BENCHMARK)
target_compile_definitions(config_bench PRIVATE VANTREL_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")

# One window opened over a big catalogue, and the editor's memory over cycles.
add_executable(catalogue_window catalogue_window.cpp)
target_link_libraries(catalogue_window PRIVATE vantrel_app)

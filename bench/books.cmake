# One disk search or cache copy, timed; bench/disk_search and bench/cache_copy
# run it beside find and cp -r. Included from bench/CMakeLists.txt.
add_executable(books_bench ${CMAKE_CURRENT_LIST_DIR}/books_bench.cpp)
target_link_libraries(books_bench PRIVATE vantrel_app)
target_compile_definitions(books_bench PRIVATE VANTREL_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")

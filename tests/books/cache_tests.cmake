# The cache copy, the error log's character set and the compact book list.
add_executable(cache_unit_test ${CMAKE_CURRENT_LIST_DIR}/locale_text_test.cpp)
target_link_libraries(cache_unit_test PRIVATE vantrel_app PkgConfig::GTEST)
vantrel_add_tests(cache_unit_test unit)

add_executable(cache_gui_test
  ${CMAKE_CURRENT_LIST_DIR}/cache_copy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compact_list_test.cpp)
target_include_directories(cache_gui_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core)
# Each test runs on an X server of its own (private_display.h).
target_link_libraries(cache_gui_test PRIVATE vantrel_test_support vantrel_e2e_support)
target_compile_definitions(cache_gui_test PRIVATE
  VANTREL_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets"
  VANTREL_LAUNCH_PROBE="$<TARGET_FILE:launch_probe>")
add_dependencies(cache_gui_test launch_probe)
vantrel_add_tests(cache_gui_test gui)

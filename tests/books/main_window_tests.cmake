add_executable(main_window_test ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp)
target_include_directories(main_window_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core)
target_link_libraries(main_window_test PRIVATE vantrel_test_support)
target_compile_definitions(main_window_test PRIVATE VANTREL_ASSETS_DIR="${CMAKE_SOURCE_DIR}/assets")
vantrel_add_tests(main_window_test gui)

# The built program on a private X server, its screen compared region by region.
add_executable(main_window_screenshot_test ${CMAKE_CURRENT_LIST_DIR}/main_window_screenshot_test.cpp)
target_link_libraries(main_window_screenshot_test PRIVATE vantrel_e2e_support)
vantrel_add_tests(main_window_screenshot_test gui)

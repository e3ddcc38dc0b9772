# The about window, the rolling text it shows and its box sequence.
# Included from tests/CMakeLists.txt.
add_executable(about_unit_test ${CMAKE_CURRENT_LIST_DIR}/about_boxes_test.cpp)
target_link_libraries(about_unit_test PRIVATE vantrel_app PkgConfig::GTEST)
vantrel_add_tests(about_unit_test unit)

add_executable(rolling_text_test ${CMAKE_CURRENT_LIST_DIR}/../support/rolling_text_test.cpp)
target_link_libraries(rolling_text_test PRIVATE vantrel_test_support)
vantrel_add_tests(rolling_text_test gui)

# Each test runs on an X server of its own: the window takes the focus.
add_executable(about_window_test ${CMAKE_CURRENT_LIST_DIR}/about_window_test.cpp)
target_include_directories(about_window_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core ${CMAKE_CURRENT_LIST_DIR}/../books)
target_link_libraries(about_window_test PRIVATE vantrel_test_support vantrel_e2e_support)
target_compile_definitions(about_window_test PRIVATE VANTREL_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")
vantrel_add_tests(about_window_test gui)

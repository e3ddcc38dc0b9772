# The about window, the rolling text it shows and its box sequence.
# Included from tests/CMakeLists.txt.
add_executable(about_unit_test ${CMAKE_CURRENT_LIST_DIR}/about_boxes_test.cpp)
target_link_libraries(about_unit_test PRIVATE vantrel_app PkgConfig::GTEST)
vantrel_add_tests(about_unit_test unit)

add_executable(rolling_text_test ${CMAKE_CURRENT_LIST_DIR}/../support/rolling_text_test.cpp)
target_link_libraries(rolling_text_test PRIVATE vantrel_test_support)
vantrel_add_tests(rolling_text_test gui)

# The window takes the focus.
vantrel_window_test(about_window_test gui ${CMAKE_CURRENT_LIST_DIR}/about_window_test.cpp)

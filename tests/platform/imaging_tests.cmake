# The imaging facility, Tk photos, themed images and picture buttons.
# Included from tests/CMakeLists.txt.
include(GoogleTest)

add_executable(imaging_test ${CMAKE_CURRENT_LIST_DIR}/imaging_test.cpp)
target_link_libraries(imaging_test PRIVATE vantrel_imaging PkgConfig::GTEST)
gtest_discover_tests(imaging_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS unit)

add_executable(themed_widgets_test ${CMAKE_CURRENT_LIST_DIR}/../tk/themed_widgets_test.cpp)
target_link_libraries(themed_widgets_test PRIVATE vantrel_test_support PkgConfig::VIPS)
gtest_discover_tests(themed_widgets_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS gui)

add_executable(imaging_formats_test ${CMAKE_CURRENT_LIST_DIR}/imaging_formats_test.cpp)
target_link_libraries(imaging_formats_test PRIVATE vantrel_imaging PkgConfig::GTEST)
target_include_directories(imaging_formats_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
gtest_discover_tests(imaging_formats_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS unit)

# The imaging facility, Tk photos, themed images and picture buttons.
# Included from tests/CMakeLists.txt.
include(GoogleTest)

add_executable(imaging_test
  ${CMAKE_CURRENT_LIST_DIR}/imaging_vips_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imaging_icon_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imaging_decode_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imaging_cache_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imaging_resample_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imaging_compose_test.cpp
)
target_include_directories(imaging_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(imaging_test PRIVATE vantrel_imaging PkgConfig::GTEST z)
gtest_discover_tests(imaging_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS unit)

add_executable(themed_widgets_test ${CMAKE_CURRENT_LIST_DIR}/../tk/themed_widgets_test.cpp)
target_link_libraries(themed_widgets_test PRIVATE vantrel_test_support PkgConfig::VIPS)
gtest_discover_tests(themed_widgets_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS gui)

# Each case starts the imaging library afresh, in a process of its own.
add_executable(imaging_start_test ${CMAKE_CURRENT_LIST_DIR}/imaging_start_test.cpp)
target_link_libraries(imaging_start_test PRIVATE vantrel_imaging PkgConfig::GTEST)
gtest_discover_tests(imaging_start_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS unit)

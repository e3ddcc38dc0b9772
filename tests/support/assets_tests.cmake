# The asset table: base64, extraction and the build-time tools.
# Included from tests/CMakeLists.txt.
include(GoogleTest)

add_executable(asset_table_test
  ${CMAKE_CURRENT_LIST_DIR}/base64_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/base64_assets_data_test.cpp)
target_link_libraries(asset_table_test PRIVATE vantrel_assets PkgConfig::GTEST)
target_compile_definitions(asset_table_test PRIVATE
  VANTREL_SOURCE_ASSETS="${CMAKE_SOURCE_DIR}/assets"
  VANTREL_AUTO_CONVERT="$<TARGET_FILE:auto_convert>"
  VANTREL_GET_DATA_BASE64="$<TARGET_FILE:get_data_base64>")
add_dependencies(asset_table_test auto_convert get_data_base64)
gtest_discover_tests(asset_table_test TEST_PREFIX asset_table. DISCOVERY_TIMEOUT 30 PROPERTIES LABELS unit)

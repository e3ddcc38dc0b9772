# The embedded pictures and their extraction into ./assets.
# Included from src/support/CMakeLists.txt; vantrel_base64 and vantrel_asset_table come from tools/.
add_library(vantrel_assets STATIC ${CMAKE_CURRENT_LIST_DIR}/base64_assets_data.cpp)
target_include_directories(vantrel_assets PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vantrel_assets
  PUBLIC vantrel_base64 vantrel_asset_table
  PRIVATE PkgConfig::PCRE2)
# Each asset is written with the crash-safe writer (src/core/config.cmake).
target_link_libraries(vantrel_assets PRIVATE vantrel_atomic_file)

# The cache copy, the error log's character set and the compact book list.
add_executable(cache_unit_test ${CMAKE_CURRENT_LIST_DIR}/locale_text_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_copy_test.cpp)
target_link_libraries(cache_unit_test PRIVATE vantrel_app PkgConfig::GTEST)
vantrel_add_tests(cache_unit_test unit)

vantrel_window_test(cache_gui_test gui
  ${CMAKE_CURRENT_LIST_DIR}/cache_copy_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compact_list_test.cpp)

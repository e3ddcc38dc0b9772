# The quick search window and the disk search.
add_executable(search_test
  ${CMAKE_CURRENT_LIST_DIR}/disk_search_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quick_search_test.cpp)
target_include_directories(search_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core)
# Each test runs on an X server of its own (private_display.h).
target_link_libraries(search_test PRIVATE vantrel_test_support vantrel_e2e_support)
target_compile_definitions(search_test PRIVATE ${VANTREL_BOOKS_TEST_DEFS})
vantrel_add_tests(search_test gui)

# The quick search window and the disk search.
vantrel_window_test(search_test gui
  ${CMAKE_CURRENT_LIST_DIR}/disk_search_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quick_search_test.cpp)

# The self-closing box, the open-book window and the book launch.
# launch_probe stands in for a book; launch_once starts one and ends.
add_executable(launch_probe ${CMAKE_CURRENT_LIST_DIR}/launch_probe.cpp)
add_executable(launch_once ${CMAKE_CURRENT_LIST_DIR}/launch_once.cpp)
target_link_libraries(launch_once PRIVATE vantrel_app)

add_executable(books_unit_test ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp)
target_link_libraries(books_unit_test PRIVATE vantrel_app PkgConfig::GTEST)
vantrel_add_tests(books_unit_test unit)

set(VANTREL_BOOKS_TEST_DEFS
  VANTREL_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets"
  VANTREL_LAUNCH_PROBE="$<TARGET_FILE:launch_probe>"
  VANTREL_LAUNCH_ONCE="$<TARGET_FILE:launch_once>")

add_executable(books_gui_test
  ${CMAKE_CURRENT_LIST_DIR}/qivextra_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/open_book_test.cpp)
target_include_directories(books_gui_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core)
# Each test runs on an X server of its own (private_display.h).
target_link_libraries(books_gui_test PRIVATE vantrel_test_support vantrel_e2e_support)
target_compile_definitions(books_gui_test PRIVATE ${VANTREL_BOOKS_TEST_DEFS})
add_dependencies(books_gui_test launch_probe)
vantrel_add_tests(books_gui_test gui)

add_executable(book_launch_test ${CMAKE_CURRENT_LIST_DIR}/book_launch_test.cpp)
target_include_directories(book_launch_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core)
target_link_libraries(book_launch_test PRIVATE vantrel_test_support vantrel_e2e_support)
target_compile_definitions(book_launch_test PRIVATE ${VANTREL_BOOKS_TEST_DEFS})
add_dependencies(book_launch_test launch_probe launch_once)
vantrel_add_tests(book_launch_test e2e)

# The catalogue line edits and the book list editor.
add_executable(book_editor_test
  ${CMAKE_CURRENT_LIST_DIR}/catalogue_edits_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/book_editor_test.cpp)
target_include_directories(book_editor_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core)
target_link_libraries(book_editor_test PRIVATE vantrel_test_support vantrel_e2e_support)
target_compile_definitions(book_editor_test PRIVATE ${VANTREL_BOOKS_TEST_DEFS})
vantrel_add_tests(book_editor_test gui)

# The self-closing box, the open-book window and the book launch.
# launch_probe stands in for a book; launch_once starts one and ends.
add_executable(launch_probe ${CMAKE_CURRENT_LIST_DIR}/launch_probe.cpp)
add_executable(launch_once ${CMAKE_CURRENT_LIST_DIR}/launch_once.cpp)
target_link_libraries(launch_once PRIVATE vantrel_app)

add_executable(books_unit_test ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp)
target_link_libraries(books_unit_test PRIVATE vantrel_app PkgConfig::GTEST)
vantrel_add_tests(books_unit_test unit)

# A test of the windows, each test on an X server of its own
# (private_display.h), with the assets and the stand-in books at hand:
#   vantrel_window_test(target label source...)
function(vantrel_window_test target label)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/core ${PROJECT_SOURCE_DIR}/tests/books)
  target_link_libraries(${target} PRIVATE vantrel_test_support vantrel_e2e_support)
  target_compile_definitions(${target} PRIVATE
    VANTREL_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets"
    VANTREL_LAUNCH_PROBE="$<TARGET_FILE:launch_probe>"
    VANTREL_LAUNCH_ONCE="$<TARGET_FILE:launch_once>")
  add_dependencies(${target} launch_probe launch_once)
  vantrel_add_tests(${target} ${label})
endfunction()

vantrel_window_test(books_gui_test gui
  ${CMAKE_CURRENT_LIST_DIR}/qivextra_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/open_book_test.cpp)
vantrel_window_test(book_launch_test e2e ${CMAKE_CURRENT_LIST_DIR}/book_launch_test.cpp)

# The catalogue line edits and the book list editor.
vantrel_window_test(book_editor_test gui
  ${CMAKE_CURRENT_LIST_DIR}/catalogue_edits_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/book_editor_test.cpp)

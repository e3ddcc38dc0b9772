# Schedule values and scheduler runs (unit); the scheduler thread, its
# restart and the schedule dialog in the application object (gui).
# Included from tests/CMakeLists.txt.
add_executable(scheduler_unit_test
  ${CMAKE_CURRENT_LIST_DIR}/schedule_values_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler_run_test.cpp
)
target_link_libraries(scheduler_unit_test PRIVATE vantrel_app PkgConfig::GTEST)
vantrel_add_tests(scheduler_unit_test unit)

add_executable(scheduler_gui_test
  ${CMAKE_CURRENT_LIST_DIR}/scheduler_thread_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/schedule_dialog_test.cpp
)
target_include_directories(scheduler_gui_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core)
target_link_libraries(scheduler_gui_test PRIVATE vantrel_test_support)
target_compile_definitions(scheduler_gui_test PRIVATE VANTREL_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")
vantrel_add_tests(scheduler_gui_test gui)

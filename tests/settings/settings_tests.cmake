# The autostart entry (unit) and the settings window over a running main
# window (gui). Included from tests/CMakeLists.txt.
add_executable(autostart_test ${CMAKE_CURRENT_LIST_DIR}/autostart_test.cpp)
target_link_libraries(autostart_test PRIVATE vantrel_app PkgConfig::GTEST)
vantrel_add_tests(autostart_test unit)

add_executable(settings_window_test ${CMAKE_CURRENT_LIST_DIR}/settings_window_test.cpp)
target_include_directories(settings_window_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../core
                                                        ${CMAKE_CURRENT_LIST_DIR}/../books)
# Each test runs on an X server of its own (private_display.h).
target_link_libraries(settings_window_test PRIVATE vantrel_test_support vantrel_e2e_support)
target_compile_definitions(settings_window_test PRIVATE
  VANTREL_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets"
  VANTREL_LAUNCH_PROBE="$<TARGET_FILE:launch_probe>")
add_dependencies(settings_window_test launch_probe)
vantrel_add_tests(settings_window_test gui)

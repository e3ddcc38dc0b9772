# The autostart entry (unit) and the settings window over a running main
# window (gui). Included from tests/CMakeLists.txt.
add_executable(autostart_test ${CMAKE_CURRENT_LIST_DIR}/autostart_test.cpp)
target_link_libraries(autostart_test PRIVATE vantrel_app PkgConfig::GTEST)
vantrel_add_tests(autostart_test unit)

vantrel_window_test(settings_window_test gui ${CMAKE_CURRENT_LIST_DIR}/settings_window_test.cpp)

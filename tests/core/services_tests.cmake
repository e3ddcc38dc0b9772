# Tests of the tray icon, the window life cycle and the control server.
# Included from tests/CMakeLists.txt.

# A private session bus and a watcher stand-in, shared by the tray tests.
add_library(vantrel_bus_support STATIC ${CMAKE_CURRENT_LIST_DIR}/../e2e/session_bus.cpp)
target_include_directories(vantrel_bus_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../e2e)
target_link_libraries(vantrel_bus_support PUBLIC PkgConfig::SDBUS)

add_executable(services_unit_test
  ${CMAKE_CURRENT_LIST_DIR}/../platform/loopback_server_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_server_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tray_test.cpp
)
target_link_libraries(services_unit_test PRIVATE vantrel_app vantrel_bus_support PkgConfig::GTEST)
target_include_directories(services_unit_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
vantrel_add_tests(services_unit_test unit)

add_executable(services_e2e_test ${CMAKE_CURRENT_LIST_DIR}/../e2e/services_e2e_test.cpp)
target_link_libraries(services_e2e_test PRIVATE vantrel_e2e_support vantrel_bus_support)
# Each test has its own X server, bus, program copy and network namespace.
vantrel_add_tests(services_e2e_test e2e TIMEOUT 120)

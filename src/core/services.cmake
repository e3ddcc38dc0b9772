# The tray icon, the main window's life cycle and the control server.
# Included from src/CMakeLists.txt.
target_sources(vantrel_app PRIVATE
  core/tray.cpp
  core/window_life.cpp
  core/control_server.cpp
  platform/fd_linux.cpp
  platform/socket_io_linux.cpp
  platform/loopback_server_linux.cpp
  platform/loopback_client_linux.cpp
)
target_link_libraries(vantrel_app PUBLIC PkgConfig::SDBUS)

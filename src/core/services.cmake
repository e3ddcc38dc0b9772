# The tray icon, the main window's life cycle and the control server.
# Included from src/CMakeLists.txt.
target_sources(vantrel_app PRIVATE
  core/tray.cpp
  core/window_life.cpp
  core/control_server.cpp
)
target_link_libraries(vantrel_app PUBLIC PkgConfig::SDBUS)

# The settings window and the autostart entry.
target_sources(vantrel_app PRIVATE
  settings/settings_window.cpp
  core/autostart.cpp
)

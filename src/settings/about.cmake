# The about window and the rolling text it shows.
target_sources(vantrel_app PRIVATE
  settings/about_window.cpp
  settings/about_boxes.cpp
  support/rolling_text.cpp
)

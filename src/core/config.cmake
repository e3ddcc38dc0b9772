# config.ini: its text, reader, writers and crash-safe rewrite.
target_sources(vantrel_app PRIVATE
  core/atomic_file.cpp
  core/config_text.cpp
  core/config_file.cpp
  core/config_reader.cpp
  core/config_writers.cpp
  core/config_load.cpp
)

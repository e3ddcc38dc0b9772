# config.ini: its text, reader, writers and crash-safe rewrite.
# The crash-safe rewrite is a library of its own: the asset extraction,
# below the program, uses it too.
add_library(vantrel_atomic_file STATIC core/atomic_file.cpp)
target_include_directories(vantrel_atomic_file PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vantrel_app PUBLIC vantrel_atomic_file)

target_sources(vantrel_app PRIVATE
  core/config_text.cpp
  core/config_lines.cpp
  core/config_file.cpp
  core/config_reader.cpp
  core/config_writers.cpp
  core/config_load.cpp
)

# The quick search window and the disk search.
target_sources(vantrel_app PRIVATE
  books/quick_search.cpp
  books/disk_search.cpp
  books/pacing_clock.cpp
  books/status_line.cpp
  books/console_batch.cpp
)

# Schedule values, the scheduler thread and its restart, the schedule dialog.
# Included from src/CMakeLists.txt.
target_sources(vantrel_app PRIVATE
  scheduler/clock.cpp
  scheduler/pattern.cpp
  scheduler/schedule_values.cpp
  scheduler/scheduler_run.cpp
  scheduler/scheduler_thread.cpp
  scheduler/schedule_dialog.cpp
)
target_link_libraries(vantrel_app PRIVATE PkgConfig::PCRE2)

target_sources(zorvilane_core PRIVATE
  schedule/scheduler.cpp
)

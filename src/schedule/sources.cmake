target_sources(zorvilane_core PRIVATE
  schedule/scan_toast.cpp
  schedule/scheduler.cpp
)

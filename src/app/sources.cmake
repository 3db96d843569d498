target_sources(zorvilane_core PRIVATE
  app/app_state.cpp
  app/file_op_control.cpp
  app/handlers_background.cpp
  app/handlers_files.cpp
  app/handlers_navigation.cpp
  app/handlers_window.cpp
  app/navigation.cpp
  app/path_crumbs.cpp
  app/pollers.cpp
  app/scan_control.cpp
  app/sort_order.cpp
  app/stats_requests.cpp
  app/tick.cpp
  app/update.cpp
)
target_sources(zorvilane_core PRIVATE
  app/advisor_state.cpp
  app/analysis_answer.cpp
  app/analysis_text.cpp
  app/cleanup_content.cpp
  app/details_content.cpp
  app/analysis_requests.cpp
  app/history.cpp
  app/history_layout.cpp
  app/timeline_geometry.cpp
  app/scheduled_scans.cpp
)

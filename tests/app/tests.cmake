zorvilane_core_test(app_test app/view/sort_order_test.cpp app/file_clipboard_test.cpp app/app_state_test.cpp
  app/view/path_crumbs_test.cpp app/view/shown_path_test.cpp app/view/pane_layout_test.cpp app/view/analysis_text_test.cpp
  app/scheduled_scans_test.cpp app/advisor_state_test.cpp app/handlers_test.cpp app/analysis_requests_test.cpp
  app/stats_details_test.cpp app/settings_writes_test.cpp ai_analyzer/test_server.cpp)
# The analysis tests talk to the loopback server of the analysis client's tests (Linux only:
# the Windows build leaves them out).
if(NOT WIN32)
  find_package(OpenSSL REQUIRED)
  target_link_libraries(app_test PRIVATE OpenSSL::SSL OpenSSL::Crypto)
endif()
zorvilane_core_test(app_handlers_test app/handlers_files_test.cpp app/handlers_window_test.cpp
  app/view/cleanup_content_test.cpp)
zorvilane_core_test(app_history_test app/view/history_layout_test.cpp app/view/timeline_geometry_test.cpp
  app/history_state_test.cpp)

zorvilane_core_test(export_test
  export/history_report_test.cpp
  export/report_charts_test.cpp
  export/report_text_test.cpp
)
target_compile_definitions(export_test PRIVATE ZORVILANE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/export")
zorvilane_core_test(export_flow_test app/report_export_test.cpp)

target_sources(zorvilane_core PRIVATE
  export/export_worker.cpp
  export/history_report.cpp
  export/report_charts.cpp
  export/report_text.cpp
)

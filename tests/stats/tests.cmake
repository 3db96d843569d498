zorvilane_core_test(stats_test
  stats/category_stats_test.cpp
  stats/known_folders_test.cpp
  stats/advisor_scan_test.cpp
  stats/clean_run_test.cpp
  stats/stats_layout_test.cpp
  stats/detail_list_test.cpp
)

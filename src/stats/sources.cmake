target_sources(zorvilane_core PRIVATE
  stats/advisor_layout.cpp
  stats/advisor_scan.cpp
  stats/below_full_width.cpp
  stats/category_stats.cpp
  stats/category_stats_worker.cpp
  stats/detail_list.cpp
  stats/clean_run.cpp
  stats/cleanup_item.cpp
  stats/file_category.cpp
  stats/known_folders.cpp
  stats/stats_layout.cpp
  stats/stats_texts.cpp
)

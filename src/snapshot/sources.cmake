target_sources(zorvilane_core PRIVATE
  snapshot/row_path.cpp
  snapshot/snapshot_binary.cpp
  snapshot/snapshot_builder.cpp
  snapshot/snapshot_compare.cpp
  snapshot/snapshot_diff.cpp
  snapshot/snapshot_picker.cpp
  snapshot/snapshot_json.cpp
  snapshot/snapshot_names.cpp
  snapshot/snapshot_path_map.cpp
  snapshot/snapshot_prune.cpp
  snapshot/snapshot_records.cpp
  snapshot/snapshot_roots.cpp
  snapshot/snapshot_store.cpp
  snapshot/snapshot_trend.cpp
)

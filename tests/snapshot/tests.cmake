zorvilane_core_test(snapshot_test
  snapshot/snapshot_binary_test.cpp
  snapshot/snapshot_builder_test.cpp
  snapshot/snapshot_compare_test.cpp
  snapshot/snapshot_json_test.cpp
  snapshot/snapshot_prune_test.cpp
  snapshot/snapshot_store_test.cpp
)

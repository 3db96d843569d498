zorvilane_core_test(file_ops_test
  platform/file_transfer_test.cpp
  platform/failed_copy_test.cpp
  platform/trash_test.cpp
  file_ops/file_operations_test.cpp
  file_ops/deep_tree_test.cpp
  platform/shell_test.cpp)

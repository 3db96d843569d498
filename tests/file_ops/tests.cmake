zorvilane_core_test(file_ops_test
  file_ops/file_transfer_test.cpp
  file_ops/trash_test.cpp
  file_ops/file_operations_test.cpp
  file_ops/shell_test.cpp)

target_sources(zorvilane_core PRIVATE
  file_ops/item_selection.cpp
  file_ops/file_system_ops.cpp
  file_ops/file_operations.cpp
)

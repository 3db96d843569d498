target_sources(zorvilane_core PRIVATE
  file_ops/file_clipboard.cpp
  file_ops/file_system_ops.cpp
  file_ops/file_operations.cpp
)

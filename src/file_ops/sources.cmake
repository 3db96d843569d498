target_sources(zorvilane_core PRIVATE
  file_ops/file_clipboard.cpp
)

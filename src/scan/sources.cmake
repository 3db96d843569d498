target_sources(zorvilane_core PRIVATE
  scan/dir_node.cpp
  scan/scan_directory.cpp
  scan/scan_worker.cpp
  scan/tree_memory.cpp
)

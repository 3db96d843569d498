zorvilane_core_test(scan_test scan/scan_directory_test.cpp scan/scan_worker_test.cpp scan/dir_node_test.cpp
                    scan/tree_memory_test.cpp)

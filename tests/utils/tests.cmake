zorvilane_core_test(utils_test utils/channel_test.cpp utils/format_test.cpp utils/paths_test.cpp
  utils/path_text_test.cpp utils/parallel_test.cpp utils/thread_scratch_test.cpp
  utils/windows_names_test.cpp)
# Its own program: it puts its own fsync and rename in front of the C library's.
zorvilane_core_test(durable_write_test utils/durable_write_test.cpp)

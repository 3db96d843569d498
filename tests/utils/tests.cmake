zorvilane_core_test(utils_test utils/channel_test.cpp utils/format_test.cpp utils/paths_test.cpp
  utils/path_text_test.cpp utils/parallel_test.cpp utils/thread_scratch_test.cpp
  utils/windows_names_test.cpp)
zorvilane_core_test(unicode_properties_test utils/unicode_properties_test.cpp)
# The tests read Unicode's own files, which Wine shows under drive Z:.
zorvilane_test_host_folder(unicode_properties_test ZORVILANE_UCD_DIR "${ZORVILANE_UCD_DIR}")
# Its own program: it puts its own fsync and rename in front of the C library's.
zorvilane_core_test(durable_write_test utils/durable_write_test.cpp)

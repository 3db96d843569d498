zorvilane_core_test(utils_test utils/channel_test.cpp utils/format_test.cpp utils/paths_test.cpp
  utils/path_text_test.cpp utils/parallel_test.cpp utils/thread_scratch_test.cpp
  utils/windows_names_test.cpp)

target_sources(zorvilane_core PRIVATE
  utils/atomic_file.cpp
  utils/drives.cpp
  utils/format.cpp
  utils/hidden_characters.cpp
  utils/parallel.cpp
  utils/path_text.cpp
  utils/paths.cpp
  utils/strict_json.cpp
  utils/text.cpp
  utils/thread.cpp
  utils/utf8.cpp
  utils/windows_names.cpp
  utils/windows_paths.cpp
)
target_sources(zorvilane_core PRIVATE utils/unicode_case.cpp)
target_sources(zorvilane_core PRIVATE utils/time_format.cpp utils/calendar.cpp)

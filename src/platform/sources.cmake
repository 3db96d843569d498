target_sources(zorvilane_core PRIVATE
  platform/hresult.cpp
  platform/linux/mountinfo.cpp
  platform/linux/platform_linux.cpp
)
target_sources(zorvilane_core PRIVATE platform/linux/text_case_linux.cpp)

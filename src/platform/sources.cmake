target_sources(zorvilane_core PRIVATE
  platform/hresult.cpp
  platform/linux/mountinfo.cpp
  platform/linux/platform_linux.cpp
  platform/linux/case_map_linux.cpp
  platform/linux/executable_linux.cpp
  platform/linux/identity_linux.cpp
)

# Link-safe listing and removal (stats advisor, clean run, permanent delete).
target_sources(zorvilane_core PRIVATE platform/linux/file_system_linux.cpp)

# Local standard-time offset for shown times.
target_sources(zorvilane_core PRIVATE platform/linux/time_zone_linux.cpp)

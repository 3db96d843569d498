# The Windows platform layer, used instead of platform/linux when building for Windows.
target_sources(zorvilane_core PRIVATE
  platform/hresult.cpp
  platform/fs_error.cpp
  platform/copy_cleanup.cpp
  platform/item_way.cpp
  platform/toast_xml.cpp
  platform/windows/win32_text.cpp
  platform/windows/win32_files.cpp
  platform/windows/win32_security.cpp
  platform/windows/platform_windows.cpp
  platform/windows/drive_list_windows.cpp
  platform/windows/identity_windows.cpp
  platform/windows/time_zone_windows.cpp
  platform/windows/registry_windows.cpp
  platform/windows/file_transfer_windows.cpp
  platform/windows/file_system_windows.cpp
  platform/windows/mounts_windows.cpp
  platform/windows/shell_windows.cpp
  platform/windows/trash_windows.cpp
  platform/windows/single_instance_windows.cpp
  platform/windows/notify_windows.cpp
  platform/windows/file_manager_windows.cpp
)
target_link_libraries(zorvilane_core PRIVATE ntdll advapi32 shell32 ole32 uuid runtimeobject)

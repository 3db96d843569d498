target_sources(zorvilane_core PRIVATE
  platform/hresult.cpp
  platform/fs_error.cpp
  platform/copy_cleanup.cpp
  platform/item_way.cpp
  platform/toast_xml.cpp
  platform/linux/mountinfo.cpp
  platform/linux/platform_linux.cpp
  platform/linux/case_map_linux.cpp
  platform/linux/executable_linux.cpp
  platform/linux/identity_linux.cpp
)

# Link-safe listing and removal (stats advisor, clean run, permanent delete).
target_sources(zorvilane_core PRIVATE platform/linux/file_system_linux.cpp)
target_sources(zorvilane_core PRIVATE platform/linux/notify_linux.cpp platform/linux/time_zone_linux.cpp)

# File operations: copy and move without replacing, the Trash, mounts, the desktop shell.
target_sources(zorvilane_core PRIVATE
  platform/linux/file_transfer_linux.cpp
  platform/linux/item_stamp.cpp
  platform/linux/mounts_linux.cpp
  platform/linux/trash_linux.cpp
  platform/linux/shell_linux.cpp
  platform/linux/file_manager_linux.cpp
)

# Whole reads of regular files only (snapshot files).
target_sources(zorvilane_core PRIVATE platform/linux/regular_file_linux.cpp)

# Entry status with the mount decision, shared by the walks above, and the folders that hold a
# folder by identity (a copy never goes into itself).
target_sources(zorvilane_core PRIVATE platform/linux/entry_status.cpp platform/linux/folder_chain.cpp)

# The folder that holds a selected item, reached from the folder the user chose without links.
target_sources(zorvilane_core PRIVATE platform/linux/item_folder.cpp)

zorvilane_core_test(platform_test platform/platform_linux_test.cpp)
zorvilane_core_test(file_system_test platform/file_system_linux_test.cpp)
zorvilane_core_test(mount_safety_test platform/mount_safety_test.cpp)
zorvilane_core_test(selected_item_test platform/selected_item_test.cpp)
# Reads the sources themselves, which Wine shows under drive Z:.
zorvilane_core_test(long_path_calls_test platform/long_path_calls_test.cpp)
zorvilane_test_host_folder(long_path_calls_test ZORVILANE_SOURCE_DIR "${PROJECT_SOURCE_DIR}")

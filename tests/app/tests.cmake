zorvilane_core_test(app_test app/sort_order_test.cpp app/file_clipboard_test.cpp app/app_state_test.cpp app/path_crumbs_test.cpp)

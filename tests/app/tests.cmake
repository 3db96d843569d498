zorvilane_core_test(app_test app/sort_order_test.cpp app/file_clipboard_test.cpp app/app_state_test.cpp)
zorvilane_core_test(app_handlers_test app/handlers_files_test.cpp app/handlers_window_test.cpp)

zorvilane_core_test(settings_test
  settings/texts_test.cpp
  settings/config_test.cpp
  settings/autostart_test.cpp
)

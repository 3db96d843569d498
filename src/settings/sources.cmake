target_sources(zorvilane_core PRIVATE
  settings/app_data.cpp
  settings/autostart.cpp
  settings/config.cpp
  settings/settings_writer.cpp
  settings/texts.cpp
)

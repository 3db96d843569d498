target_sources(zorvilane_core PRIVATE
  settings/app_data.cpp
)

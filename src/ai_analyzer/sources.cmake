target_sources(zorvilane_core PRIVATE
  ai_analyzer/analysis_client.cpp
  ai_analyzer/json_reader.cpp
  ai_analyzer/json_writer.cpp
  ai_analyzer/machine_id.cpp
  ai_analyzer/server_config.cpp
  ai_analyzer/service_settings.cpp
  ai_analyzer/analysis_state.cpp
  ai_analyzer/version.cpp
)
# The HTTPS exchange: libcurl on Linux, WinHTTP on Windows.
if(WIN32)
  target_sources(zorvilane_core PRIVATE ai_analyzer/http_client_windows.cpp)
  target_link_libraries(zorvilane_core PRIVATE winhttp crypt32)
else()
  target_sources(zorvilane_core PRIVATE ai_analyzer/http_client.cpp)
endif()

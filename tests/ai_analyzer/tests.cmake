zorvilane_core_test(ai_analyzer_test
  ai_analyzer/answer_parse_test.cpp
  ai_analyzer/exchange_test.cpp
  ai_analyzer/json_body_test.cpp
  ai_analyzer/machine_id_test.cpp
  ai_analyzer/service_settings_test.cpp
  ai_analyzer/version_test.cpp
  ai_analyzer/test_server.cpp
)
target_include_directories(ai_analyzer_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# The test server speaks TLS with a certificate it makes at run time. The Windows build leaves
# it out and tests its own exchange against the program below, run on the host.
if(WIN32)
  return()
endif()
find_package(OpenSSL REQUIRED)
target_link_libraries(ai_analyzer_test PRIVATE OpenSSL::SSL OpenSSL::Crypto)

# The Windows build's exchange tests run under Wine against this host program (see
# tests/windows.cmake); it is built here, with the Linux build.
add_executable(https_test_server ai_analyzer/https_test_server.cpp ai_analyzer/test_server.cpp)
target_include_directories(https_test_server PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(https_test_server PRIVATE zorvilane_warnings OpenSSL::SSL OpenSSL::Crypto)

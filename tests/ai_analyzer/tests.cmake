find_package(OpenSSL REQUIRED)
zorvilane_core_test(ai_analyzer_test
  ai_analyzer/test_server.cpp
  ai_analyzer/exchange_test.cpp
)
target_include_directories(ai_analyzer_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ai_analyzer_test PRIVATE OpenSSL::SSL OpenSSL::Crypto)

# The core tests cross-built for Windows and run through Wine (cmake/windows.cmake). The areas'
# own tests.cmake files name the programs and their sources, as on Linux; what cannot run on
# Windows is left out here, file by file, with the reason.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_library(zorvilane_test_support STATIC support/temp_tree.cpp support/wine.cpp)
target_include_directories(zorvilane_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zorvilane_test_support PUBLIC zorvilane_core GTest::gtest)

set(ZORVILANE_TESTS_NOT_ON_WINDOWS
  # The TLS test server is a host program (OpenSSL): the analysis exchange and the requests that
  # use it are tested on Linux, the WinHTTP exchange by http_client_windows_test.
  ai_analyzer/test_server.cpp ai_analyzer/exchange_test.cpp app/analysis_requests_test.cpp
  # The Linux layer's freedesktop Trash and mount table.
  platform/trash_test.cpp
  # POSIX modes, sockets and descriptor limits; platform_windows_test covers the Windows rename
  # and copy.
  platform/file_transfer_test.cpp
  # Trees built with POSIX calls far deeper than any Windows path reaches; platform_windows_test
  # covers the Windows copy of a tree deeper than its paths.
  file_ops/deep_tree_test.cpp
  # Moves onto mounted file systems and the Linux layer's item stamps (birth time, inode
  # generation, an ext4 image); platform_windows_test covers the Windows move.
  platform/move_test.cpp platform/copy_identity_test.cpp
  # Stands in for the C library's fsync and rename, which a Windows program does not call.
  utils/durable_write_test.cpp
)

# Same signature as the Linux one: a program from the area's test files that Windows can run.
function(zorvilane_core_test name)
  set(sources ${ARGN})
  list(REMOVE_ITEM sources ${ZORVILANE_TESTS_NOT_ON_WINDOWS})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE zorvilane_test_support GTest::gtest_main GTest::gmock)
  # Discovery runs the program through Wine, whose first start in a prefix is slow.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
endfunction()

# platform has the Linux layer's tests; the Windows layer's are below.
foreach(area scan utils file_ops settings favorites snapshot export schedule stats ai_analyzer app)
  include(${CMAKE_CURRENT_SOURCE_DIR}/${area}/tests.cmake OPTIONAL)
endforeach()

# In full parallel runs Wine has taken one to two minutes to end this program after its test
# passed (alone: under a second), past the time-out. It runs alone. The discovered tests are
# only known when ctest reads their lists, so the property is set from a file read after them.
set(serial_tests ${CMAKE_CURRENT_BINARY_DIR}/serial_tests.cmake)
file(WRITE ${serial_tests}
  "set_tests_properties(Delete.ConfirmedRecycleMovesWhatItCanToTheTrashAndRescans PROPERTIES RUN_SERIAL TRUE)\n"
  # Under Wine the final-path check of every folder opened makes deep chains slow: this test
  # takes about 70 s alone.
  "set_tests_properties(ScanDirectory.ChainsPastThePathLimitAreWalkedCompletely PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)\n"
  # Emptying the bin is refused while it holds a host link: the tests that put one there and the
  # one that empties it take turns.
  "set_tests_properties(MoveToTrash.FilesAndFoldersGoToTheBinAndRefusalsLeaveThem "
  "HostLinks.RecyclingAFolderLeavesWhatItsLinksLeadTo HostLinks.EmptyingTheBinNeverReachesWhatItsLinksLeadTo "
  "PROPERTIES RESOURCE_LOCK wine_trash)\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${serial_tests})

zorvilane_core_test(platform_windows_test platform/platform_windows_test.cpp)
# The opener of a test file type, to which the shell hands the items the tests open.
add_executable(open_recorder platform/open_recorder.cpp)
target_link_libraries(open_recorder PRIVATE shell32)
add_dependencies(platform_windows_test open_recorder)
target_compile_definitions(platform_windows_test PRIVATE
  ZORVILANE_OPEN_RECORDER="Z:$<TARGET_FILE:open_recorder>")

# The WinHTTP exchange is tested against a TLS server on 127.0.0.1 that runs on the host: a
# program of the Linux build (ai_analyzer/https_test_server.cpp), started before those tests
# and stopped after them however they end. Wine shows the host's root as drive Z:.
set(ZORVILANE_HTTPS_TEST_SERVER "" CACHE FILEPATH
  "The Linux build's https_test_server, for the WinHTTP exchange tests")
if(ZORVILANE_HTTPS_TEST_SERVER)
  set(server_dir ${CMAKE_BINARY_DIR}/https-test-server)
  add_test(NAME https_test_server_start COMMAND ${ZORVILANE_HTTPS_TEST_SERVER} start ${server_dir})
  add_test(NAME https_test_server_stop COMMAND ${ZORVILANE_HTTPS_TEST_SERVER} stop ${server_dir})
  set_tests_properties(https_test_server_start PROPERTIES FIXTURES_SETUP https_server)
  set_tests_properties(https_test_server_stop PROPERTIES FIXTURES_CLEANUP https_server)
  add_executable(http_client_windows_test ai_analyzer/http_client_windows_test.cpp)
  target_link_libraries(http_client_windows_test PRIVATE zorvilane_test_support GTest::gtest_main)
  gtest_discover_tests(http_client_windows_test DISCOVERY_TIMEOUT 120 PROPERTIES
    FIXTURES_REQUIRED https_server ENVIRONMENT ZORVILANE_TEST_HTTPS_DIR=Z:${server_dir})
else()
  message(WARNING "ZORVILANE_HTTPS_TEST_SERVER is not set: the WinHTTP exchange tests are not built")
endif()

# The window's tests, when the program itself is built (a Windows Qt was given): the same
# offscreen test program as on Linux, with Qt's offscreen platform linked in. What cannot run
# on Windows is left out, file by file, with the reason.
if(TARGET zorvilane_ui)
  file(GLOB_RECURSE UI_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*_test.cpp)
  set(ZORVILANE_UI_TESTS_NOT_ON_WINDOWS
  )
  list(REMOVE_ITEM UI_TEST_SOURCES ${ZORVILANE_UI_TESTS_NOT_ON_WINDOWS})
  add_executable(ui_test ui/ui_test_main.cpp ${UI_TEST_SOURCES})
  target_include_directories(ui_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui)
  target_compile_definitions(ui_test PRIVATE ZORVILANE_BINARY="$<TARGET_FILE:zorvilane>")
  add_dependencies(ui_test zorvilane)
  target_link_libraries(ui_test PRIVATE zorvilane_ui zorvilane_test_support Qt6::Test GTest::gtest)
  qt_import_plugins(ui_test INCLUDE Qt6::QOffscreenIntegrationPlugin)
  # On Windows the offscreen platform reads fonts from one folder only: the host's faces the
  # Linux tests draw with, linked into one, so that texts measure as they do there.
  set(test_fonts ${CMAKE_BINARY_DIR}/test-fonts)
  file(MAKE_DIRECTORY ${test_fonts})
  foreach(font truetype/noto/NotoSans-Regular.ttf truetype/noto/NotoSans-Bold.ttf
               truetype/dejavu/DejaVuSans.ttf truetype/dejavu/DejaVuSans-Bold.ttf
               opentype/noto/NotoSansCJK-Regular.ttc opentype/noto/NotoSansCJK-DemiLight.ttc
               opentype/noto/NotoSansCJK-Bold.ttc truetype/ancient-scripts/Symbola_hint.ttf)
    get_filename_component(font_name ${font} NAME)
    if(EXISTS /usr/share/fonts/${font} AND NOT EXISTS ${test_fonts}/${font_name})
      file(CREATE_LINK /usr/share/fonts/${font} ${test_fonts}/${font_name} SYMBOLIC)
    endif()
  endforeach()
  target_compile_definitions(ui_test PRIVATE ZORVILANE_TEST_FONT_DIR="Z:${test_fonts}")
  # Wine hands no QT_* variable of the host to a Windows program: ui_test_main.cpp picks the
  # offscreen platform itself when none is set.
  gtest_discover_tests(ui_test DISCOVERY_TIMEOUT 120)
  # Each lays out every tab or dialog at every size, language and theme: 60 to 80 s under Wine in
  # a full parallel run, past the usual time-out when the machine is busier. Read after the
  # window's tests are known.
  set(slow_window_tests ${CMAKE_CURRENT_BINARY_DIR}/slow_window_tests.cmake)
  file(WRITE ${slow_window_tests}
    "set_tests_properties(WindowFitStats.StatisticsSubviewsFitAtEverySizeLanguageAndTheme "
    "WindowFitDialogs.EveryOverlayFitsTheWindowAtEverySizeLanguageAndTheme PROPERTIES TIMEOUT 300)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${slow_window_tests})
endif()

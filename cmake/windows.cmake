# The Windows build: the core, the Windows platform layer, the window when a Windows Qt is
# given, and their tests, cross-built with cmake/mingw-w64-x86_64.cmake and run through Wine.

# Test programs run through Wine with the same state folders as scripts/windows_tests.sh, all
# inside the build tree, also when the tree is built or tested by hand: Wine would otherwise
# make ~/.wine and write menu entries, file associations and recycled items in the user's home.
set(ZORVILANE_WINE_ENV
  WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEARCH=win64 WINEDEBUG=-all
  "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe="
  HOME=${CMAKE_BINARY_DIR}/wine-home XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/wine-home/.config
  XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/wine-home/.cache XDG_DATA_HOME=${CMAKE_BINARY_DIR}/wine-data
  TMPDIR=${CMAKE_BINARY_DIR}/wine-tmp)
foreach(dir wine-prefix wine-home wine-data wine-tmp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/${dir})
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR env ${ZORVILANE_WINE_ENV} ${WINE_PROGRAM})

add_library(zorvilane_warnings INTERFACE)
target_compile_options(zorvilane_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wno-restrict)
if(ZORVILANE_WERROR)
  target_compile_options(zorvilane_warnings INTERFACE -Werror)
endif()
# The parallel loops' helpers are plain threads, whose stack is the program's own reserve: as
# large as a worker's (WORKER_STACK_BYTES, utils/thread.h) for walks as deep as a folder tree.
target_link_options(zorvilane_warnings INTERFACE -Wl,--stack,16777216)
# Windows 10 APIs; UNICODE so that no call can take the ANSI code page by accident.
target_compile_definitions(zorvilane_warnings INTERFACE
  _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN FMT_HEADER_ONLY)

# fmt and nlohmann-json are header-only here. Their CMake configs would add the host's
# /usr/include (glibc headers) to the search path, so only their two header folders are
# exposed, through a folder of links in the build tree.
set(ZORVILANE_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ZORVILANE_HOST_HEADERS})
foreach(dir fmt nlohmann)
  find_path(ZORVILANE_${dir}_ROOT ${dir} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(CREATE_LINK ${ZORVILANE_${dir}_ROOT}/${dir} ${ZORVILANE_HOST_HEADERS}/${dir} SYMBOLIC)
endforeach()

set(ZORVILANE_SRC ${CMAKE_SOURCE_DIR}/src)
add_library(zorvilane_core STATIC)
foreach(area scan utils file_ops settings favorites snapshot export schedule stats ai_analyzer app)
  include(${ZORVILANE_SRC}/${area}/sources.cmake OPTIONAL)
endforeach()
include(${ZORVILANE_SRC}/platform/windows/sources.cmake)

get_target_property(ZORVILANE_CORE_SOURCES zorvilane_core SOURCES)
# The store keeps a helper for keys of POSIX roots that the Windows branch never calls.
set_source_files_properties(${ZORVILANE_SRC}/snapshot/snapshot_store.cpp
  PROPERTIES COMPILE_OPTIONS -Wno-unused-function)
# The areas name their sources relative to src/.
list(TRANSFORM ZORVILANE_CORE_SOURCES PREPEND ${ZORVILANE_SRC}/)
set_target_properties(zorvilane_core PROPERTIES SOURCES "${ZORVILANE_CORE_SOURCES}")

target_include_directories(zorvilane_core PUBLIC ${ZORVILANE_SRC})
target_include_directories(zorvilane_core SYSTEM PUBLIC ${ZORVILANE_HOST_HEADERS})
target_link_libraries(zorvilane_core PUBLIC zorvilane_warnings)

# The window, when a static Qt for Windows is given (scripts/build_qt_windows.sh builds one from
# Debian's source package): the views and start-up from the same sources as on Linux.
set(ZORVILANE_QT_WINDOWS "" CACHE PATH "Install prefix of a static Qt built for Windows")
if(ZORVILANE_QT_WINDOWS)
  # Qt's packages are searched inside its prefix, its code generators are the host's own.
  list(PREPEND CMAKE_PREFIX_PATH ${ZORVILANE_QT_WINDOWS}/lib/cmake)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${ZORVILANE_QT_WINDOWS})
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test)
  qt_standard_project_setup()

  add_library(zorvilane_ui STATIC)
  include(${ZORVILANE_SRC}/ui/sources.cmake)
  get_target_property(ZORVILANE_UI_SOURCES zorvilane_ui SOURCES)
  list(REMOVE_ITEM ZORVILANE_UI_SOURCES ui/single_instance.cpp)
  list(APPEND ZORVILANE_UI_SOURCES ui/single_instance_windows.cpp)
  list(TRANSFORM ZORVILANE_UI_SOURCES PREPEND ${ZORVILANE_SRC}/)
  set_target_properties(zorvilane_ui PROPERTIES SOURCES "${ZORVILANE_UI_SOURCES}")
  target_link_libraries(zorvilane_ui PUBLIC zorvilane_core Qt6::Widgets zorvilane_warnings)

  # The icon font that stands in where Windows has no Segoe Fluent Icons travels inside the
  # program (Debian's Material Icons file, Apache License 2.0).
  find_file(ZORVILANE_ICON_FONT MaterialIcons-Regular.ttf
    PATHS /usr/share/fonts/truetype/material-design-icons-iconfont NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set_source_files_properties(${ZORVILANE_ICON_FONT} PROPERTIES QT_RESOURCE_ALIAS MaterialIcons-Regular.ttf)
  qt_add_resources(zorvilane_ui zorvilane_fonts PREFIX /fonts FILES ${ZORVILANE_ICON_FONT})

  qt_add_executable(zorvilane WIN32 ${ZORVILANE_SRC}/main.cpp)
  target_link_libraries(zorvilane PRIVATE zorvilane_ui zorvilane_warnings)
  set_target_properties(zorvilane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  # The program's resources: its application manifest (long paths) and its icon (what Explorer
  # and the taskbar show). The icon is drawn by the program's own code: the Linux build's
  # write_app_icon writes the file.
  enable_language(RC)
  set(manifest ${ZORVILANE_SRC}/tools/zorvilane.manifest)
  set(resources "1 24 \"${manifest}\"\n")
  set(resource_inputs ${manifest})
  set(ZORVILANE_APP_ICON_TOOL "" CACHE FILEPATH "The Linux build's write_app_icon, for the program's icon resource")
  if(ZORVILANE_APP_ICON_TOOL)
    set(icon ${CMAKE_BINARY_DIR}/zorvilane.ico)
    add_custom_command(OUTPUT ${icon} COMMAND ${ZORVILANE_APP_ICON_TOOL} ${icon}
      DEPENDS ${ZORVILANE_APP_ICON_TOOL} VERBATIM)
    string(APPEND resources "IDI_ICON1 ICON \"zorvilane.ico\"\n")
    list(APPEND resource_inputs ${icon})
  else()
    message(WARNING "ZORVILANE_APP_ICON_TOOL is not set: zorvilane.exe has no icon resource")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/zorvilane.rc "${resources}")
  set_source_files_properties(${CMAKE_BINARY_DIR}/zorvilane.rc PROPERTIES OBJECT_DEPENDS "${resource_inputs}")
  target_sources(zorvilane PRIVATE ${CMAKE_BINARY_DIR}/zorvilane.rc)

  # The portable folder, zipped: the program (Qt is linked in) and Qt's own translations of
  # the toolkit's dialogs for the program's languages.
  set(portable ${CMAKE_BINARY_DIR}/portable/Zorvilane)
  set(zip ${CMAKE_BINARY_DIR}/zorvilane-${PROJECT_VERSION}-windows-x64.zip)
  set(qm_files)
  foreach(lang ja ko zh_CN zh_TW)
    if(EXISTS /usr/share/qt6/translations/qtbase_${lang}.qm)
      list(APPEND qm_files /usr/share/qt6/translations/qtbase_${lang}.qm)
    endif()
  endforeach()
  # The programs of the build tree read them beside themselves too, as the portable one does.
  file(COPY ${qm_files} DESTINATION ${CMAKE_BINARY_DIR}/translations)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/portable
    COMMAND ${CMAKE_COMMAND} -E make_directory ${portable}/translations
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zorvilane> ${portable}/
    COMMAND ${CMAKE_STRIP} ${portable}/zorvilane.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${qm_files} ${portable}/translations/
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/portable ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip Zorvilane
    DEPENDS zorvilane ${qm_files} VERBATIM)
  add_custom_target(portable_zip ALL DEPENDS ${zip})
endif()

if(ZORVILANE_BUILD_TESTS)
  enable_testing()
  # tests/ picks the Windows test programs itself (tests/windows.cmake).
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/tests)
endif()

target_sources(zorvilane_core PRIVATE
  utils/atomic_file.cpp
  utils/drives.cpp
  utils/format.cpp
  utils/parallel.cpp
  utils/path_text.cpp
  utils/item_path.cpp
  utils/paths.cpp
  utils/strict_json.cpp
  utils/text.cpp
  utils/thread.cpp
  utils/utf8.cpp
  utils/windows_names.cpp
  utils/windows_paths.cpp
)
target_sources(zorvilane_core PRIVATE utils/unicode_case.cpp)
target_sources(zorvilane_core PRIVATE utils/time_format.cpp utils/calendar.cpp)

# Unicode's data as tables, generated at build time from the host's Unicode Character Database
# (Debian's unicode-data) by a host script, for the Linux and the Windows build alike.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZORVILANE_UCD_DIR /usr/share/unicode CACHE PATH "The Unicode Character Database (Debian's unicode-data)")
set(ZORVILANE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(ZORVILANE_UNICODE_TABLES ${ZORVILANE_GENERATED_DIR}/utils/unicode_tables.inc)
set(ZORVILANE_UNICODE_SCRIPT ${PROJECT_SOURCE_DIR}/src/tools/unicode_tables.py)
set(ZORVILANE_UCD_FILES)
foreach(file DerivedCoreProperties.txt ArabicShaping.txt IndicSyllabicCategory.txt StandardizedVariants.txt
    extracted/DerivedGeneralCategory.txt emoji/emoji-sequences.txt emoji/emoji-zwj-sequences.txt
    emoji/emoji-variation-sequences.txt)
  if(NOT EXISTS ${ZORVILANE_UCD_DIR}/${file})
    message(FATAL_ERROR "${ZORVILANE_UCD_DIR}/${file} is missing: install unicode-data (scripts/setup.sh)")
  endif()
  list(APPEND ZORVILANE_UCD_FILES ${ZORVILANE_UCD_DIR}/${file})
endforeach()
add_custom_command(OUTPUT ${ZORVILANE_UNICODE_TABLES}
  COMMAND Python3::Interpreter ${ZORVILANE_UNICODE_SCRIPT} ${ZORVILANE_UCD_DIR} ${ZORVILANE_UNICODE_TABLES}
  DEPENDS ${ZORVILANE_UNICODE_SCRIPT} ${ZORVILANE_UCD_FILES}
  COMMENT "Generating the Unicode tables" VERBATIM)
add_custom_target(zorvilane_unicode_tables DEPENDS ${ZORVILANE_UNICODE_TABLES})
add_dependencies(zorvilane_core zorvilane_unicode_tables)
target_sources(zorvilane_core PRIVATE utils/unicode_properties.cpp)
target_include_directories(zorvilane_core PRIVATE ${ZORVILANE_GENERATED_DIR})

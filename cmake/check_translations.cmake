# Every string the window shows has its Japanese translation (and its English plural forms):
# lupdate is run over the window's sources into copies of the committed .ts files, and the
# check fails on any entry still unfinished, or when a copy differs from its file, which then
# holds strings the sources no longer have or lacks new ones. Run by ctest as
# translations_complete:
#
#   cmake -DLUPDATE=<lupdate> -DSOURCE_DIR=<repository root> -DWORK_DIR=<scratch dir> -P cmake/check_translations.cmake
#
# To bring new strings in: cmake --build --preset dev --target update_translations, then fill
# in the Japanese in window/i18n/tormel_ja.ts (Qt Linguist, or by hand).

cmake_minimum_required(VERSION 3.25)

foreach(var LUPDATE SOURCE_DIR WORK_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "check_translations: pass -D${var}=...")
  endif()
endforeach()

file(GLOB sources "${SOURCE_DIR}/window/*.cpp" "${SOURCE_DIR}/window/*.hpp")
file(MAKE_DIRECTORY "${WORK_DIR}")

set(faults "")
foreach(lang IN ITEMS ja en)
  set(committed "${SOURCE_DIR}/window/i18n/tormel_${lang}.ts")
  set(copy "${WORK_DIR}/tormel_${lang}.ts")
  if(NOT EXISTS "${committed}")
    string(APPEND faults "  window/i18n/tormel_${lang}.ts is missing\n")
    continue()
  endif()
  configure_file("${committed}" "${copy}" COPYONLY)
  set(only_plurals "")
  if(lang STREQUAL "en")
    set(only_plurals -pluralonly)
  endif()
  execute_process(
    COMMAND "${LUPDATE}" -silent -I "${SOURCE_DIR}" -locations none -no-obsolete ${only_plurals} ${sources} -ts "${copy}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "check_translations: lupdate failed (${status}):\n${out}${err}")
  endif()

  file(READ "${copy}" ts)
  string(REGEX MATCHALL "<message[^>]*>[ \t\r\n]*<source>[^<]*</source>([ \t\r\n]*<comment>[^<]*</comment>)?[ \t\r\n]*<translation type=\"unfinished\"" unfinished "${ts}")
  foreach(entry IN LISTS unfinished)
    string(REGEX MATCH "<source>([^<]*)</source>" _ "${entry}")
    string(APPEND faults "  ${lang}: no translation of \"${CMAKE_MATCH_1}\"\n")
  endforeach()
  file(READ "${committed}" before)
  if(NOT unfinished AND NOT ts STREQUAL before)
    string(APPEND faults "  ${lang}: window/i18n/tormel_${lang}.ts is not what lupdate makes of the sources; run the update_translations target\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "Translations incomplete:\n${faults}")
endif()
message(STATUS "translations complete")

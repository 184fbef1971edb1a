# Every text for people goes through Qt's translation, so that lupdate finds
# it, and Chinese outside tr() is only data marked _data (datatext.h):
#  - the check refuses nothing in src/;
#  - on a planted file it refuses exactly the lines it should, so a rule that
#    lets everything pass fails here;
#  - lupdate reads src/ without a warning about a translation it cannot place
#    (a tr() whose class lacks its context), and finds the texts.
#   cmake -DROOT=<source dir> -P texts.cmake
cmake_minimum_required(VERSION 3.25)
find_program(PYTHON NAMES python3 REQUIRED)
find_program(LUPDATE NAMES lupdate lupdate-qt6 PATHS /usr/lib/qt6/bin /usr/lib/x86_64-linux-gnu/qt6/bin)
if(NOT LUPDATE)
  message(FATAL_ERROR "lupdate not found: scripts/setup installs it (qt6-l10n-tools)")
endif()

execute_process(COMMAND ${PYTHON} scripts/wrap-texts --check src WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Chinese outside tr() in src/:\n${out}${err}")
endif()

execute_process(COMMAND ${PYTHON} scripts/wrap-texts --check tests/data/texts/planted.cpp WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
file(READ ${ROOT}/tests/data/texts/planted.expected expected)
if(NOT rc EQUAL 1 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "the check on the planted file (exit ${rc}) said:\n${out}\ninstead of:\n${expected}")
endif()

string(RANDOM LENGTH 8 tag)
set(ts ${CMAKE_CURRENT_BINARY_DIR}/texts-${tag}.ts)
execute_process(COMMAND ${LUPDATE} -recursive src -ts ${ts} WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${ts} ts_text)
file(REMOVE ${ts})
string(REGEX MATCHALL "[^\n]+" lines "${out}${err}")
set(warnings "")
foreach(line IN LISTS lines)
  # Definitions of functions of other namespaces confuse only unqualified tr().
  if(line MATCHES "^/.*:[0-9]+: " AND NOT line MATCHES "Qualifying with unknown namespace/class")
    string(APPEND warnings "${line}\n")
  endif()
endforeach()
if(NOT rc EQUAL 0 OR warnings)
  message(FATAL_ERROR "lupdate (exit ${rc}):\n${warnings}")
endif()
string(REGEX MATCHALL "<message>" messages "${ts_text}")
list(LENGTH messages n)
if(n LESS 1000)
  message(FATAL_ERROR "lupdate found ${n} texts in src/, too few: a wrapping it cannot read?")
endif()
message(STATUS "texts: ${n} texts for lupdate, no Chinese outside tr() but data")

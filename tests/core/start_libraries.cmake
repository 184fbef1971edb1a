# Fails when the program or lendra-admin (FILES, separated by "|") loads
# libpq, YAZ, libxml2, libsodium or libzint at start, directly or through another
# library: they are opened on their first use, and loading them costs every
# start.
string(REPLACE "|" ";" files "${FILES}")
foreach(f ${files})
  execute_process(COMMAND ldd ${f} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${f} failed")
  endif()
  if(out MATCHES "(libpq|libyaz|libxml2|libsodium|libzint)\\.so")
    message(FATAL_ERROR "${f} loads ${CMAKE_MATCH_1} at start")
  endif()
endforeach()
message(STATUS "none of ${files} loads libpq, YAZ, libxml2, libsodium or libzint at start")

# Fails when any of FILES (executables, separated by "|") loads a library whose
# name matches the regular expression LIBRARIES, directly or through another
# library (ldd). WHY says in a few words why they must not be loaded.
string(REPLACE "|" ";" files "${FILES}")
set(bad "")
foreach(f ${files})
  execute_process(COMMAND ldd ${f} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${f} failed")
  endif()
  if(out MATCHES "${LIBRARIES}")
    list(APPEND bad "${f} (${CMAKE_MATCH_0})")
  endif()
endforeach()
list(LENGTH files n)
if(bad)
  message(FATAL_ERROR "${WHY}; these load them: ${bad}")
endif()
message(STATUS "none of ${n} executables loads ${LIBRARIES}")

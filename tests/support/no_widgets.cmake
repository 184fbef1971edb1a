# Fails when any of FILES (executables, separated by "|") loads Qt's widgets
# or GUI library, directly or through another library: the tests of the data
# layer must run without them.
string(REPLACE "|" ";" files "${FILES}")
set(bad "")
foreach(f ${files})
  execute_process(COMMAND ldd ${f} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${f} failed")
  endif()
  if(out MATCHES "libQt6(Widgets|Gui)")
    list(APPEND bad ${f})
  endif()
endforeach()
list(LENGTH files n)
if(bad)
  message(FATAL_ERROR "these tests load Qt widgets or GUI: ${bad}")
endif()
message(STATUS "${n} data tests, none loading Qt widgets or GUI")

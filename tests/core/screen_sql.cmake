# No screen holds SQL: the screens (and core and app) call functions of
# src/library that say what they do. Fails on a statement in a string in
# any file of those folders, except the files still listed below.
#   cmake -DROOT=<source dir> -P screen_sql.cmake
cmake_minimum_required(VERSION 3.25)
set(lower base formats catalogue_net db library print)
# Still to be moved into src/library; the list only shrinks.
set(waiting
  src/catalogue/frmcatalogue.cpp src/catalogue/frmwithdrawbook.cpp src/labels/frmlabels.cpp)
file(GLOB dirs LIST_DIRECTORIES true RELATIVE ${ROOT}/src ${ROOT}/src/*)
set(found "")
foreach(d ${dirs})
  if(d IN_LIST lower OR NOT IS_DIRECTORY ${ROOT}/src/${d})
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/src/${d}/*.cpp ${ROOT}/src/${d}/*.h)
  foreach(f ${files})
    if(f IN_LIST waiting)
      continue()
    endif()
    file(STRINGS ${ROOT}/${f} lines ENCODING UTF-8)
    set(n 0)
    foreach(line IN LISTS lines)
      math(EXPR n "${n} + 1")
      if(line MATCHES "\"[^\"]*([Ss][Ee][Ll][Ee][Cc][Tt] [^\"]*[Ff][Rr][Oo][Mm] |[Ii][Nn][Ss][Ee][Rr][Tt] [Ii][Nn][Tt][Oo] |[Dd][Ee][Ll][Ee][Tt][Ee] [Ff][Rr][Oo][Mm] |[Uu][Pp][Dd][Aa][Tt][Ee] [^ \"]+ [Ss][Ee][Tt] )")
        string(APPEND found "${f}:${n}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "SQL in a screen (move it into src/library):\n${found}")
endif()
message(STATUS "screens: no statement outside src/library and below")

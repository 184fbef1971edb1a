# The engine seam: no file of the program or the tools outside the engine
# files (src/db/engine.h, sqlite_*, pg_*, server.*) calls SQLite or libpq,
# includes their headers, or asks which engine it runs on. bench/ and fuzz/
# are left out on purpose (their floors measure the bare engines), as are
# the tests, which plant hostile files with SQLite itself.
#   cmake -DROOT=<source dir> -P engine_seam.cmake
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/tools/*.cpp ${ROOT}/tools/*.h)
set(patterns
  "sqlite3_"
  "(^|[^A-Za-z0-9_])PQ([a-z]|TRANS)"
  "<sqlite3\\.h>"
  "<libpq-fe\\.h>"
  "[.>]isServer\\("
  "ServerSession"
  "(Sqlite|Pg)Engine"
  "sqliteHandle")
set(found "")
foreach(f ${files})
  if(f MATCHES "^src/db/(engine\\.h|sqlite_[^/]*|pg_[^/]*|server\\.(h|cpp))$")
    continue()
  endif()
  # connection.cpp makes the engine that the connection text names.
  if(f STREQUAL "src/db/connection.cpp")
    set(checked "sqlite3_;(^|[^A-Za-z0-9_])PQ([a-z]|TRANS);<sqlite3\\.h>;<libpq-fe\\.h>;[.>]isServer\\(;ServerSession;sqliteHandle")
  else()
    set(checked "${patterns}")
  endif()
  file(STRINGS ${ROOT}/${f} lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    foreach(p IN LISTS checked)
      if(line MATCHES "${p}")
        string(APPEND found "${f}:${n}: ${line}\n")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Engine questions outside the engine files:\n${found}")
endif()
message(STATUS "engine seam: ${ROOT}/src and ${ROOT}/tools speak the engine interface only")

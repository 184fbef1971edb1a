# Installation beyond the two programs (their install(TARGETS) lives with
# them) and the Debian package built by CPack:
#   cmake --build build --target package     (or: cd build && cpack -G DEB)
include(GNUInstallDirs)

# Whoever builds the package for others puts their own name and address here.
set(LENDRA_MAINTAINER "the lendra maintainers <maintainers@users.noreply.c-seed-998f04d7.example>"
    CACHE STRING "Maintainer of the Debian package: Name <address>")

install(FILES ${PROJECT_SOURCE_DIR}/data/lendra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/lendra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The documents of the package: the licence in Debian's copyright format,
# the changelog and the manual pages, compressed the way Debian wants them
# (gzip -9, no name or time stamp, so the package is reproducible).
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/lendra)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " LICENSE_BODY " ${licence}")
configure_file(${PROJECT_SOURCE_DIR}/data/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
file(STRINGS ${PROJECT_SOURCE_DIR}/data/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^lendra \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/changelog.in: the newest entry is not version ${PROJECT_VERSION}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)

find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(doc ${PROJECT_BINARY_DIR}/doc/changelog ${PROJECT_SOURCE_DIR}/docs/man/lendra.1
            ${PROJECT_SOURCE_DIR}/docs/man/lendra-admin.1 ${PROJECT_SOURCE_DIR}/docs/man/lendra-opac.1)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/doc/${name}.gz
                     COMMAND ${GZIP} -9nc ${doc} > ${PROJECT_BINARY_DIR}/doc/${name}.gz
                     DEPENDS ${doc} VERBATIM)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/doc/${name}.gz)
endforeach()
add_custom_target(lendra_docs ALL DEPENDS ${compressed})

install(FILES ${PROJECT_BINARY_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
              ${PROJECT_SOURCE_DIR}/docs/guide.md
        DESTINATION ${doc_dir})
install(FILES ${PROJECT_BINARY_DIR}/doc/lendra.1.gz ${PROJECT_BINARY_DIR}/doc/lendra-admin.1.gz
              ${PROJECT_BINARY_DIR}/doc/lendra-opac.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A stripped install also drops the compiler's notes, as Debian's own
# packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program lendra lendra-admin lendra-opac)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    foreach(helper lendra-admin-pages lendra-catalogue-search)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/lendra/\${helper}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "lendra")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "lendra")
set(CPACK_PACKAGE_CONTACT "${LENDRA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LENDRA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "图书管理系统 - desktop program for a small lending library")
# Wrapped below 80 columns, as dpkg and lintian expect.
set(CPACK_PACKAGE_DESCRIPTION [=[
lendra keeps the books, readers, loans and returns of a small lending
library, with a Simplified Chinese interface. A librarian keeps book and
reader categories, books and readers, lends books within each reader
category's quota with a due date, takes them back and queries loans;
each account has the right system or the right guest.

The library is one SQLite file, and passwords are stored only as
Argon2id hashes. The tool lendra-admin creates, checks, backs up and
restores the library file.]=])
set(CPACK_PACKAGE_INSTALL_DIRECTORY "lendra")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The runtime packages of Debian 12: Qt Widgets (and its X11/Wayland
# platform plugins), Qt Print Support (the overdue notices), SQLite, libsodium, Qt's own Chinese texts and a font
# with Chinese glyphs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6 (>= 6.4), libqt6printsupport6 (>= 6.4), qt6-qpa-plugins, libsqlite3-0 (>= 3.37), libsodium23, libqt6network6 (>= 6.4), qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
# Anything else the linked libraries need (libc, libstdc++) is found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

include(CPack)

# The package test: lintian on the built package, when lintian is there
# (scripts/setup installs it).
find_program(LINTIAN lintian)
if(LENDRA_BUILD_TESTS AND LINTIAN)
  add_test(NAME package_lintian
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND}
                   -DLINTIAN=${LINTIAN} -P ${PROJECT_SOURCE_DIR}/cmake/lintian-check.cmake)
  set_tests_properties(package_lintian PROPERTIES TIMEOUT 600)
endif()

# Installation beyond the two programs (their install(TARGETS) lives with
# them) and the Debian package built by CPack:
#   cmake --build build --target package     (or: cd build && cpack -G DEB)
include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/../data/lendra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../data/lendra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "lendra")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "lendra")
set(CPACK_PACKAGE_CONTACT "lendra maintainers <lendra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "图书管理系统 - desktop program for a small lending library")
set(CPACK_PACKAGE_DESCRIPTION
    "lendra keeps the books, readers, loans and returns of a small lending library, \
with a Simplified Chinese interface. The library is one SQLite file; the tool \
lendra-admin creates, checks, backs up and restores it.")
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
    "libqt6widgets6 (>= 6.4), libqt6printsupport6 (>= 6.4), qt6-qpa-plugins, libsqlite3-0 (>= 3.37), libsodium23, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
# Anything else the linked libraries need (libc, libstdc++) is found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

include(CPack)

# Desktop integration and the Debian package.

install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/varnox-manager.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/varnox-manager-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME varnox-manager.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/examples/varnoxcmd.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/varnox-manager/examples)

set(CPACK_PACKAGE_NAME "varnox-manager")
set(CPACK_PACKAGE_VENDOR "VARNOX Manager developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Set up and read a serial barcode scanner")
set(CPACK_PACKAGE_CONTACT "VARNOX Manager developers <maintainers@localhost>")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# Dependencies are read off the binaries' shared libraries, so they name runtime packages only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CUPS is loaded at the first print rather than linked, and Qt's SQLite driver, which keeps the
# record of sends, is a plugin: the binaries name neither.
if(UNIX AND NOT APPLE)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcups2, libqt6sql6-sqlite")
endif()
set(CPACK_PACKAGE_INSTALL_DIRECTORY "varnox-manager")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)

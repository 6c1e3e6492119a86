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

# Manual pages made from the programs' own --help and --version when they are built, so they say
# what the programs say.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
    message(FATAL_ERROR "help2man makes the manual pages: sudo apt-get install help2man")
endif()
set(manPages)
foreach(entry "varnoxctl|set up and read barcode scanners on serial ports from a script"
              "varnox-manager|set up and read a serial barcode scanner")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 summary)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
                ${HELP2MAN} --no-info --section=1 --name=${summary} --output=${page}
                $<TARGET_FILE:${program}>
        COMMAND gzip -9nf ${page}
        DEPENDS ${program}
        COMMENT "Manual page of ${program}"
        VERBATIM)
    list(APPEND manPages ${page}.gz)
endforeach()
add_custom_target(manpages ALL DEPENDS ${manPages})
install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
# Without their debugging information, as Debian ships binaries.
set(CPACK_STRIP_FILES ON)
include(CPack)

# The program installed as a desktop program: the executable, its desktop
# entry, its icon in the hicolor theme (the scalable picture and a 48 px
# drawing of it made at build time) and its manual page, compressed as man
# reads it and Debian ships it. What the build makes for the installation is
# made with the program, so that installing after building the program alone
# finds it.
install(TARGETS korvelconnect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/program/korvelconnect.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# gzip -n leaves the name and the time out of the header: the same page
# makes the same bytes.
find_program(P2P_GZIP gzip REQUIRED)
set(P2P_MANPAGE ${CMAKE_CURRENT_SOURCE_DIR}/program/korvelconnect.1)
set(P2P_MANPAGE_GZ ${CMAKE_CURRENT_BINARY_DIR}/korvelconnect.1.gz)
add_custom_command(OUTPUT ${P2P_MANPAGE_GZ}
                   COMMAND ${P2P_GZIP} -9n -c ${P2P_MANPAGE} > ${P2P_MANPAGE_GZ}
                   DEPENDS ${P2P_MANPAGE}
                   COMMENT "Compressing the manual page")
add_custom_target(korvelconnect_manpage ALL DEPENDS ${P2P_MANPAGE_GZ})
install(FILES ${P2P_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(P2P_ICON_SVG ${CMAKE_CURRENT_SOURCE_DIR}/ui/images/tray_on.svg)
install(FILES ${P2P_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME korvelconnect.svg)

# svgtopng (app/ui/CMakeLists.txt) draws it at build time.
set(P2P_ICON_PNG ${CMAKE_CURRENT_BINARY_DIR}/korvelconnect-48.png)
add_custom_command(OUTPUT ${P2P_ICON_PNG}
                   COMMAND svgtopng ${P2P_ICON_SVG} 48 ${P2P_ICON_PNG}
                   DEPENDS svgtopng ${P2P_ICON_SVG}
                   COMMENT "Drawing the 48 px icon")
add_custom_target(korvelconnect_icon ALL DEPENDS ${P2P_ICON_PNG})
install(FILES ${P2P_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME korvelconnect.png)
add_dependencies(korvelconnect korvelconnect_icon korvelconnect_manpage)

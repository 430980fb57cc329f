# The Debian package of the client: `cpack -G DEB` in a configured and built
# folder writes korvelconnect_<version>_<arch>.deb. Its dependencies are the
# shared libraries that the installed programs link (dpkg-shlibdeps) and the
# trust store: the pictures of its windows are drawn at build time, so that it
# loads nothing at run time without linking it.
set(P2P_PACKAGE_MAINTAINER "Korvel Connect maintainers <maintainers@korvelconnect.org>"
    CACHE STRING "The Maintainer of the Debian package (name <address>)")

set(CPACK_PACKAGE_NAME korvelconnect)
set(CPACK_PACKAGE_VENDOR "Korvel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Client of a remote-access gateway's web portal")
# Lines of the extended description stay under 80 columns in the control file.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Keeps the settings of a remote-access gateway, logs the user in to the\n"
       "gateway's web portal in an embedded browser panel, follows the states of\n"
       "the session and logs it off. It lives as an icon in the notification area\n"
       "and answers other programs of the same machine on a local XML-RPC endpoint.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${P2P_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl only recommends the trust store, without which no HTTPS portal's
# certificate verifies: every portal the program logs in to is one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS ca-certificates)

# The package's documentation: the machine-readable copyright file and the
# changelog, compressed as Debian's packages ship it (gzip -n: no name and no
# time in the header, so that the same sources make the same bytes).
find_program(P2P_GZIP gzip REQUIRED)
set(P2P_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(P2P_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${P2P_CHANGELOG_GZ}
                   COMMAND ${P2P_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > ${P2P_CHANGELOG_GZ}
                   DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
                   COMMENT "Compressing the changelog")
add_custom_target(korvelconnect_changelog ALL DEPENDS ${P2P_CHANGELOG_GZ})
add_dependencies(korvelconnect korvelconnect_changelog)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${P2P_CHANGELOG_GZ} DESTINATION ${P2P_DOC_DIR})

include(CPack)

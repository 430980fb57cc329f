# The Debian package of the client: `cpack -G DEB` in a configured and built
# folder writes korvelconnect_<version>_<arch>.deb. Its dependencies are the
# shared libraries that the installed programs link (dpkg-shlibdeps): the
# pictures of its windows are drawn at build time, so that it loads nothing
# at run time without linking it.
set(CPACK_PACKAGE_NAME korvelconnect)
set(CPACK_PACKAGE_VENDOR "Korvel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Client of a remote-access gateway's web portal")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Keeps the gateway settings, logs the user in to the gateway's web portal in an embedded browser "
       "panel, follows the session's states and logs it off; lives as an icon in the notification area.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Korvel Connect maintainers <korvelconnect@localhost>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

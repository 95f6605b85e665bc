# The Debian package (`cpack -G DEB` in the build folder): the installed files of
# cmake/Install.cmake, nothing bundled. Library dependencies come from dpkg-shlibdeps; the ones
# it cannot see (programs and plugins the client loads at run time) are named here.
set(CPACK_PACKAGE_NAME qdocket)
set(CPACK_PACKAGE_VENDOR "Q-Docket")
set(CPACK_PACKAGE_CONTACT "Q-Docket maintainers <maintainers@qdocket.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Client and server for engineering inspection reports")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Lumbrel finds, shows, annotates, prints and e-mails engineering inspection reports kept "
    "by an application server; qd-appserver is that server, with a demo store.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY qdocket)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build folder; the package carries stripped programs.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The login's embedded browser runs its pages in a helper program of its own package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin")
# Mail goes through the desktop's mail program; reports look right with the metric-compatible
# fonts; the client runs natively on Wayland with its plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-urw-base35, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# Where `cmake --install` and the Debian package put the programs. Every file a program reads at
# run time is compiled into it, so the installed programs run from any folder. Targets are named,
# not their folders, so moving a program's sources does not touch these rules.
include(GNUInstallDirs)

set(QD_APP_ID org.qdocket.Lumbrel)
set(_packaging ${PROJECT_SOURCE_DIR}/packaging)

foreach(_program IN ITEMS Lumbrel KVDUpgrade qd_appserver)
    if(TARGET ${_program})
        install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

if(TARGET Lumbrel)
    # The menu entry, its icon in every hicolor size, and the software-centre description.
    install(FILES ${_packaging}/${QD_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
    # The release date follows SOURCE_DATE_EPOCH when set, so packages build reproducibly.
    if(NOT QD_RELEASE_DATE)
        string(TIMESTAMP QD_RELEASE_DATE "%Y-%m-%d" UTC)
    endif()
    configure_file(${_packaging}/${QD_APP_ID}.metainfo.xml
                   ${PROJECT_BINARY_DIR}/packaging/${QD_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/${QD_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

if(TARGET qd_appserver)
    # The service unit goes where systemd looks for units of installed packages (not under
    # /etc, which belongs to the administrator); example settings go with the documentation.
    if(EXISTS ${_packaging}/qd-appserver.service)
        install(FILES ${_packaging}/qd-appserver.service
                DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
    endif()
    file(GLOB _server_examples LIST_DIRECTORIES false ${_packaging}/qd-appserver*)
    list(FILTER _server_examples EXCLUDE REGEX "\\.service$")
    if(_server_examples)
        install(FILES ${_server_examples}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qdocket/examples)
    endif()
endif()

include(cmake/Package.cmake)

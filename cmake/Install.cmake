# Install layout (GNU directories) and the Debian packages.
#
#   bin/redzone, bin/redzone-server, bin/redzone-nrbf-dump
#   share/redzone/Data/...          the tables, found as <exe>/../share/redzone/Data
#   share/redzone/sprites.json
#   share/man/man6/redzone.6, redzone-server.6
#   share/doc/redzone/...           README and docs
#   share/applications/redzone.desktop
#   lib/systemd/system/redzone-server.service, etc/redzone-server.toml (server)
include(GNUInstallDirs)

# The build tree has the same shape, so a binary in build/<preset>/bin finds its
# tables through <exe>/../share/redzone like an installed one.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/share)
if(NOT EXISTS ${PROJECT_BINARY_DIR}/share/redzone)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/assets ${PROJECT_BINARY_DIR}/share/redzone SYMBOLIC)
endif()

if(TARGET redzone)
  install(TARGETS redzone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
endif()
if(TARGET redzone-server)
  install(TARGETS redzone-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/Data/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/redzone/Data COMPONENT data)
install(FILES ${PROJECT_SOURCE_DIR}/assets/sprites.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/redzone COMPONENT data)

install(FILES ${PROJECT_SOURCE_DIR}/docs/man/redzone.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/redzone.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT client)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT client
        FILES_MATCHING PATTERN "*.md" PATTERN "man" EXCLUDE)

install(FILES ${PROJECT_SOURCE_DIR}/docs/man/redzone-server.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/redzone-server.service
              ${PROJECT_SOURCE_DIR}/packaging/redzone-server@.service
        DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/redzone-server.toml
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR} COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/docs/server.md ${PROJECT_SOURCE_DIR}/docs/rules.md
              ${PROJECT_SOURCE_DIR}/docs/deploy.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/redzone-server COMPONENT server)

# Debian packages: `make deb`. Three of them, so the tables are shipped once.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME redzone)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "redzone developers <redzone@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-driven battle royale for the terminal")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server data)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)

set(CPACK_DEBIAN_DATA_PACKAGE_NAME redzone-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DATA_DESCRIPTION "redzone game tables and texts\n The item, map, class and creature tables and the texts in five languages,\n shared by the redzone client and redzone-server.")

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME redzone)
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "redzone-data (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "text-driven battle royale for the terminal\n Pick a city and a class, move zone to zone, loot, fight and outlive the red\n zone. Plays offline against bots out of the box (the server is built in).")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME redzone-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "redzone-data (= ${PROJECT_VERSION}), adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "game server for redzone\n Lookup service, accounts, lobby chat, rankings, matchmaking, rooms and\n matches with bots, run as a systemd service.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/server/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/server/postinst
    ${PROJECT_SOURCE_DIR}/packaging/server/prerm
    ${PROJECT_SOURCE_DIR}/packaging/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

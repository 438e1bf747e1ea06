# The manual page, with the project's version, and the example job, installed
# beside the program.
include(GNUInstallDirs)

configure_file(${PROJECT_SOURCE_DIR}/docs/placardsmith.1.in ${PROJECT_BINARY_DIR}/placardsmith.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/placardsmith.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/examples/BULLET.CFG ${PROJECT_SOURCE_DIR}/examples/NEWS
        DESTINATION ${CMAKE_INSTALL_DATADIR}/placardsmith/examples)

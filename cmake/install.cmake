# The manual page (with the project's version, compressed as Debian wants it),
# the example job, bash completion and the package's documents, installed
# beside the program.
include(GNUInstallDirs)

configure_file(${PROJECT_SOURCE_DIR}/docs/placardsmith.1.in ${PROJECT_BINARY_DIR}/placardsmith.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog.Debian @ONLY)
# gzip -n: no name or time stamp, so that the same sources give the same package.
foreach(document placardsmith.1 changelog.Debian)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${document}.gz
    COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/${document} > ${PROJECT_BINARY_DIR}/${document}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/${document})
endforeach()
add_custom_target(compressed_documents ALL
  DEPENDS ${PROJECT_BINARY_DIR}/placardsmith.1.gz ${PROJECT_BINARY_DIR}/changelog.Debian.gz)

install(FILES ${PROJECT_BINARY_DIR}/placardsmith.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/examples/BULLET.CFG ${PROJECT_SOURCE_DIR}/examples/NEWS
        DESTINATION ${CMAKE_INSTALL_DATADIR}/placardsmith/examples)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/placardsmith.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME placardsmith)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/placardsmith)

# cmake --build BUILD_DIR --target uninstall removes what the installs from
# this build folder put on the disk, as the last rule here records it
# (cmake/install_record.cmake, cmake/uninstall.cmake).
install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/install_record.cmake\")
  placardsmith_record_install(\"${PROJECT_BINARY_DIR}\")")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the files installed from ${PROJECT_BINARY_DIR}"
  VERBATIM)

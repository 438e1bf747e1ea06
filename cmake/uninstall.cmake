# Removes what the last cmake --install from a build folder put on the disk:
# exactly the files listed in its install_manifest.txt, each one reported.
# The folders they were in stay. Run it as
#   cmake --build BUILD_DIR --target uninstall
# (cmake -DBUILD_DIR=... -P cmake/uninstall.cmake is what the target runs).
#
# The manifest names each file without the DESTDIR the install put before it,
# and CPack's own install writes it as well (as /usr/...), so the names alone
# could be the files of the installed Debian package. The install therefore
# leaves its DESTDIR beside the manifest, and the files removed are the ones
# that install wrote.
set(manifest "${BUILD_DIR}/install_manifest.txt")
set(destdir_record "${BUILD_DIR}/install_destdir.txt")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "${manifest} does not exist: nothing was installed from "
    "this build folder, so there is nothing to uninstall (cmake --install writes it)")
endif()
if(NOT EXISTS "${destdir_record}")
  message(FATAL_ERROR "${destdir_record} does not exist: the install in ${manifest} "
    "was made by older install rules; install again from this build folder, then uninstall")
endif()
file(READ "${destdir_record}" destdir)
file(STRINGS "${manifest}" installed)

set(removed 0)
foreach(file IN LISTS installed)
  set(path "${destdir}${file}")
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    message(STATUS "Not there (removed already): ${path}")
    continue()
  endif()
  message(STATUS "Removing ${path}")
  file(REMOVE "${path}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(FATAL_ERROR "${path} could not be removed: run the uninstall as the user "
      "who installed it (sudo for /usr/local)")
  endif()
  math(EXPR removed "${removed} + 1")
endforeach()
list(LENGTH installed listed)
if(removed EQUAL 0)
  message(FATAL_ERROR "none of the ${listed} files in ${manifest} is there: they were "
    "removed already, or a later install from this build folder (the tests', cpack's) "
    "replaced the manifest")
endif()
message(STATUS "Removed ${removed} of the ${listed} installed files")

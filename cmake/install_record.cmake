# The record of what cmake --install put on the disk from a build folder,
# which its uninstall target removes (cmake/uninstall.cmake): one absolute
# path a line, DESTDIR included, of every install from that folder since the
# last uninstall.
#
# CMake's own install_manifest.txt cannot serve: it holds the last install
# alone, without its DESTDIR, and every install rewrites it, CPack's staging
# install (of the package's files, under the build folder) and the tests'
# installs into folders of their own included. The record keeps the machine's
# installs only: CPack's are left out, and an install run with
# PLACARDSMITH_INSTALL_RECORD in its environment (as the install test does)
# keeps its record in the file that names instead.

# The record's file for the build folder BUILD_DIR, into OUT.
function(placardsmith_install_record_file build_dir out)
  if(DEFINED ENV{PLACARDSMITH_INSTALL_RECORD})
    set(${out} "$ENV{PLACARDSMITH_INSTALL_RECORD}" PARENT_SCOPE)
  else()
    set(${out} "${build_dir}/install_record.txt" PARENT_SCOPE)
  endif()
endfunction()

# Adds the files installed so far by this install (the last install rule
# runs it) to the record of BUILD_DIR.
function(placardsmith_record_install build_dir)
  set(destdir "$ENV{DESTDIR}")
  if(NOT destdir STREQUAL "")
    get_filename_component(destdir "${destdir}" ABSOLUTE)
  endif()
  # CPack stages the package's files in a _CPack_Packages folder beside the
  # package it makes, whatever the generator: the package's, not the machine's.
  if("${destdir}${CMAKE_INSTALL_PREFIX}/" MATCHES "/_CPack_Packages/")
    return()
  endif()
  placardsmith_install_record_file("${build_dir}" record)
  set(paths "")
  if(EXISTS "${record}")
    file(STRINGS "${record}" paths)
  endif()
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    list(APPEND paths "${destdir}${file}")
  endforeach()
  list(REMOVE_DUPLICATES paths)
  list(JOIN paths "\n" lines)
  file(WRITE "${record}" "${lines}\n")
endfunction()

# Removes what cmake --install put on the disk from a build folder: exactly
# the files in its install record (cmake/install_record.cmake), each one
# reported. The folders they were in stay. Run it as
#   cmake --build BUILD_DIR --target uninstall
# (cmake -DBUILD_DIR=... -P cmake/uninstall.cmake is what the target runs).
# It succeeds only when every recorded file is gone; the record goes with
# them. A file it cannot remove ends it with a failure, the record kept
# whole, so that the uninstall can be run again as the right user.
include("${CMAKE_CURRENT_LIST_DIR}/install_record.cmake")
placardsmith_install_record_file("${BUILD_DIR}" record)
if(NOT EXISTS "${record}")
  message(FATAL_ERROR "nothing to uninstall: ${record} does not exist, so no cmake --install "
    "from ${BUILD_DIR} is recorded (an install writes it; CPack's and the tests' installs do not)")
endif()
file(STRINGS "${record}" installed)

# A file is removed by rm, which alone tells one that is gone from one that
# is there in a folder this user may not search (both look missing to
# CMake, whose own removal reports neither).
set(removed 0)
set(stuck "")
foreach(path IN LISTS installed)
  set(seen FALSE)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    set(seen TRUE)
    message(STATUS "Removing ${path}")
  endif()
  execute_process(COMMAND rm -f -- "${path}" RESULT_VARIABLE status ERROR_VARIABLE reason
    ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(STATUS "${reason}")
    list(APPEND stuck "${path}")
  elseif(seen)
    math(EXPR removed "${removed} + 1")
  else()
    message(STATUS "Not there (removed already): ${path}")
  endif()
endforeach()
list(LENGTH installed listed)
if(stuck)
  list(LENGTH stuck left)
  list(JOIN stuck ", " names)
  message(FATAL_ERROR "${left} of the ${listed} installed files could not be removed: ${names}; "
    "run the uninstall as the user who installed them (sudo for /usr/local); ${record} keeps them")
endif()
file(REMOVE "${record}")
if(EXISTS "${record}")
  message(FATAL_ERROR "the ${listed} installed files are gone, but ${record} could not be removed")
endif()
if(removed EQUAL 0)
  message(FATAL_ERROR "nothing was removed: none of the ${listed} files in ${record} was there "
    "(removed already); the record is gone")
endif()
message(STATUS "Removed ${removed} of the ${listed} installed files")

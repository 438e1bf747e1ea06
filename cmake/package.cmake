# The Debian package and the tarball: cpack -G DEB, cpack -G TGZ from the
# build folder. Both hold what cmake --install puts under /usr, stripped and
# stamped again (the install rule stamps after any strip).
set(CPACK_PACKAGE_NAME placardsmith)
set(CPACK_PACKAGE_VENDOR "The Placardsmith Developers")
set(CPACK_PACKAGE_CONTACT "Placardsmith Developers <placardsmith@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "framed ANSI, mono and plain bulletins for BBS systems")
# CPack puts the summary first and indents the lines that follow.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Placardsmith makes, from one plain text file, three ready-to-display bulletin\n"
  "files for a bulletin board system: a colour rendition with ANSI escape\n"
  "sequences, a mono one and a plain one, all code page 437 with CR LF line\n"
  "ends, the text framed under a title row with the date, the board's name and\n"
  "the time. It shows a live preview on an 80x25 text screen while it writes\n"
  "them, and runs unattended from a BBS's nightly event.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")

set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The completion file is read only by Debian's bash-completion.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
# --png loads libansilove when it runs, so no library dependency names it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libansilove1 (>= 1.3.1)")

include(CPack)

# The Debian package (make deb: the deb workflow of CMakePresets.json):
# CPack's DEB generator packs what the install rules of cmake/install.cmake
# put under /usr, with what a Debian package adds: the manual pages and the
# changelog compressed (gzip -9n), the copyright file, and the scripts that
# build the sample's index at install time (postinst) and remove it with the
# package (postrm). The index is no file of the package: the build's own
# install leaves it out.
option(DICTORN_PACKAGE "Configure the build as the Debian package's" OFF)
if(NOT DICTORN_PACKAGE)
  return()
endif()

set(dictorn_deb ${PROJECT_SOURCE_DIR}/cmake/deb)
install(FILES ${dictorn_deb}/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dictorn)
install(FILES ${dictorn_deb}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME dictorn)
# Run after the install rules before it: the man pages are in place.
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(GLOB pages \"\${root}/${CMAKE_INSTALL_MANDIR}/man1/*.1\")
  foreach(page \${pages})
    execute_process(COMMAND gzip -9nf \"\${page}\" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"gzip \${page}: \${status}\")
    endif()
  endforeach()
  set(changelog \"\${root}/${CMAKE_INSTALL_DATADIR}/doc/dictorn/changelog\")
  file(COPY_FILE \"${dictorn_deb}/changelog\" \"\${changelog}\")
  execute_process(COMMAND gzip -9nf \"\${changelog}\" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR \"gzip \${changelog}: \${status}\")
  endif()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dictorn)
set(CPACK_PACKAGE_VERSION "${DICTORN_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_CONTACT
  "dictorn developers <dictorn@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "one quote from a file of quotes, as a signature or a web page")
set(CPACK_PACKAGE_DESCRIPTION
  "dictorn shows one quote from a plain-text file that holds one quote per
line: on the console, wrapped for an e-mail signature (dictorn --max-lines 4
keeps it within four lines), or as a CGI program behind a web server, as an
HTML page and a JSON quote API. It imports the %-separated collections of
the usual console quote tools (dictorn --import).
.
A binary index of line offsets beside the quote file lets each run read one
line only. The package holds sample quotes, example configurations for
lighttpd, Apache and nginx, and systemd units that keep an index fresh.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A static program: no shared library to depend on. dictorn-reindex needs
# only the shell, stat and setpriv of essential packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${dictorn_deb}/postinst ${dictorn_deb}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)
include(CPack)

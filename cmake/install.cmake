# cmake --install: the program, the script that rebuilds its index, their
# man pages, and under share/dictorn/ the sample quotes with their index and
# the examples an installation as a CGI program starts from
# (docs/install.md).
include(GNUInstallDirs)

# The data directory: where a console run looks for its quote file when
# the search (its own directory, the current one, PATH) finds none, so that
# an installed dictorn shows the sample quotes from any directory. Named
# relative to the program's own directory ("../share/dictorn"), which the
# program knows at run time, so that `cmake --install --prefix P` and a
# prefix moved later find their own quotes; an absolute
# -DDICTORN_DATA_DIR=/path names one place, and -DDICTORN_DATA_DIR= (empty)
# looks nowhere. A Windows program is installed as a folder that holds it
# and its files, where the search looks first: it has no data directory.
if(NOT DEFINED DICTORN_DATA_DIR)
  if(WIN32)
    set(DICTORN_DATA_DIR "")
  else()
    file(RELATIVE_PATH DICTORN_DATA_DIR "${CMAKE_INSTALL_FULL_BINDIR}"
      "${CMAKE_INSTALL_FULL_DATADIR}/dictorn")
  endif()
endif()
# Both programs the build makes, the shipped one and the glibc one beside it.
foreach(program dictorn dictorn_glibc)
  if(TARGET ${program})
    target_compile_definitions(${program} PRIVATE
      DICTORN_DATA_DIR="${DICTORN_DATA_DIR}")
  endif()
endforeach()

install(TARGETS dictorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/share/dictorn-reindex
  DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
    ${PROJECT_SOURCE_DIR}/share/lighttpd-dictorn.conf
    ${PROJECT_SOURCE_DIR}/share/apache-dictorn.conf
    ${PROJECT_SOURCE_DIR}/share/nginx-dictorn.conf
    ${PROJECT_SOURCE_DIR}/share/nginx-dictorn-cache.conf
    ${PROJECT_SOURCE_DIR}/share/varnish-dictorn.vcl
    ${PROJECT_SOURCE_DIR}/share/dictorn-index.path
    ${PROJECT_SOURCE_DIR}/share/dictorn-widget.html
  DESTINATION ${CMAKE_INSTALL_DATADIR}/dictorn)
# The page's files under names that no search looks for: a run inside the
# data directory stays a console run. They are copied under their own names
# into a CGI directory.
foreach(example dictorn32.conf dictorn32head.htm dictorn32head-utf8.htm
    dictorn32tail.htm)
  install(FILES ${PROJECT_SOURCE_DIR}/share/${example}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/dictorn RENAME ${example}.example)
endforeach()

# What names installed paths (the service's command, the man pages) is
# written when installing, for the prefix then given (cmake --install
# --prefix); the sample quote file is installed unless the data directory
# holds an edited one; then the installed program builds the index, unless
# it is built for another system or packed (the package builds it when it
# is installed: cmake/package.cmake).
if(CMAKE_CROSSCOMPILING OR DICTORN_PACKAGE)
  set(dictorn_run_installed OFF)
else()
  set(dictorn_run_installed ON)
endif()
install(CODE "
  set(dictorn_source_dir \"${PROJECT_SOURCE_DIR}\")
  set(dictorn_work_dir \"${PROJECT_BINARY_DIR}/installed\")
  set(dictorn_bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(dictorn_datadir \"${CMAKE_INSTALL_DATADIR}/dictorn\")
  set(dictorn_mandir \"${CMAKE_INSTALL_MANDIR}/man1\")
  set(dictorn_run_installed ${dictorn_run_installed})
  include(\"${PROJECT_SOURCE_DIR}/cmake/install_configured.cmake\")
")

# cmake --install: the program, the script that rebuilds its index, its man
# page, and under share/dictorn/ the sample quotes and the examples an
# installation as a CGI program starts from (docs/install.md).
include(GNUInstallDirs)

install(TARGETS dictorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/share/dictorn-reindex
  DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/dictorn.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES
    ${PROJECT_SOURCE_DIR}/sample/dictorn.txt
    ${PROJECT_SOURCE_DIR}/share/dictorn32.conf
    ${PROJECT_SOURCE_DIR}/share/dictorn32head.htm
    ${PROJECT_SOURCE_DIR}/share/dictorn32head-utf8.htm
    ${PROJECT_SOURCE_DIR}/share/dictorn32tail.htm
    ${PROJECT_SOURCE_DIR}/share/lighttpd-dictorn.conf
    ${PROJECT_SOURCE_DIR}/share/apache-dictorn.conf
    ${PROJECT_SOURCE_DIR}/share/nginx-dictorn.conf
    ${PROJECT_SOURCE_DIR}/share/nginx-dictorn-cache.conf
    ${PROJECT_SOURCE_DIR}/share/varnish-dictorn.vcl
    ${PROJECT_SOURCE_DIR}/share/dictorn-index.path
    ${PROJECT_SOURCE_DIR}/share/dictorn-index.service
    ${PROJECT_SOURCE_DIR}/share/dictorn-widget.html
  DESTINATION ${CMAKE_INSTALL_DATADIR}/dictorn)

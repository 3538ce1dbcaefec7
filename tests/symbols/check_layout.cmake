# Checks that a static program's small variables, its own and the C
# library's (.data and .bss, and the start-up tables before them), lie on
# one memory page: a run touches them all, and each page more is a page
# fault more in every run.
#
# Usage: cmake -DREADELF=<readelf> -DPROGRAM=<program> -P check_layout.cmake
execute_process(COMMAND ${READELF} -SW ${PROGRAM}
  OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} could not read ${PROGRAM}")
endif()
foreach(name data bss)
  if(NOT sections MATCHES
      " \\.${name} +[A-Z]+ +([0-9a-f]+) +[0-9a-f]+ +([0-9a-f]+) ")
    message(FATAL_ERROR "${PROGRAM} has no .${name} section")
  endif()
  set(${name}_start ${CMAKE_MATCH_1})
  set(${name}_size ${CMAKE_MATCH_2})
endforeach()
# The start-up tables (.init_array and its kin) come first where they are
# in the writable part: the C library's start reads them in every run.
if(sections MATCHES " \\.init_array +[A-Z_]+ +([0-9a-f]+) ")
  set(data_start ${CMAKE_MATCH_1})
endif()
math(EXPR first_page "0x${data_start} / 4096")
math(EXPR last_page "(0x${bss_start} + 0x${bss_size} - 1) / 4096")
math(EXPR pages "${last_page} - ${first_page} + 1")
if(pages GREATER 1)
  math(EXPR bytes "0x${bss_start} + 0x${bss_size} - 0x${data_start}")
  message(FATAL_ERROR "${PROGRAM}: .data and .bss span ${pages} pages "
    "(${bytes} bytes); move what few runs touch into large data "
    "(run/state.cc, the .lbss.rare section)")
endif()
# Where the line buffer has a section of its own (the program on musl), it
# starts on that page too, with room there for a quote of 512 bytes: every
# run reads its quote into it.
if(sections MATCHES " \\.lbss\\.line +[A-Z]+ +([0-9a-f]+) ")
  math(EXPR line_page "0x${CMAKE_MATCH_1} / 4096")
  math(EXPR room "4096 - 0x${CMAKE_MATCH_1} % 4096")
  if(NOT line_page EQUAL first_page OR room LESS 512)
    message(FATAL_ERROR "${PROGRAM}: the line buffer has ${room} bytes of "
      "the small variables' page (cmake/data_page.ld); 512 are wanted")
  endif()
endif()

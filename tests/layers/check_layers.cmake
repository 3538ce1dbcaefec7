# Checks that each source of the program includes only its own folder and
# the folders beneath it. The folders, bottom up: platform, run, store,
# select, render, app.
#
# Usage: cmake -DROOT=<source tree> -P check_layers.cmake
set(layers platform run store select render app)
set(faults "")
foreach(layer IN LISTS layers)
  list(FIND layers ${layer} rank)
  file(GLOB sources ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cc)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" folder "${line}")
      list(FIND layers ${folder} included_rank)
      if(included_rank GREATER rank)
        file(RELATIVE_PATH name ${ROOT} ${source})
        string(APPEND faults "${name}: ${line} reaches up into ${folder}/\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()

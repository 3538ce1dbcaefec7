# Fails when an object file given after "--" refers to the heap (the malloc
# family, operator new and delete) or to iostreams: the program allocates
# nothing and writes through <stdio.h>, and this keeps it so.
#   cmake -DNM=<nm> -P check_symbols.cmake -- <object>...
set(forbidden
  "^(malloc|calloc|realloc|reallocarray|free|aligned_alloc|posix_memalign|memalign|valloc|pvalloc|strdup|strndup)$"
  "^operator (new|delete)"
  "std::(basic_)?(i|o|io)?stream|std::basic_ios|std::ios_base|std::(cin|cout|cerr|clog)\\b")
set(objects)
set(after_dashes FALSE)
foreach(i RANGE 1 ${CMAKE_ARGC})
  if(after_dashes AND DEFINED CMAKE_ARGV${i})
    list(APPEND objects "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()
if(NOT objects)
  message(FATAL_ERROR "no object files given")
endif()
set(found "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} -u -C ${object}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^ *U +" "" symbol "${line}")
    foreach(pattern IN LISTS forbidden)
      if(symbol MATCHES "${pattern}")
        get_filename_component(name ${object} NAME)
        string(APPEND found "  ${name}: ${symbol}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "the program's objects refer to the heap or iostreams:\n${found}")
endif()
list(LENGTH objects count)
message(STATUS "${count} object files refer to neither the heap nor iostreams")

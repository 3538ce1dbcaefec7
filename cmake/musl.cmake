# Finds what a build of the program on musl needs: musl's headers, start
# files and static C library (Debian's musl-dev, which musl-tools brings), and
# the compiler's own headers and support library. Used by the default build,
# which compiles a second copy of the program's units against it, and by
# cmake/toolchain-musl.cmake, which builds everything on it.
#
#   dictorn_find_musl(COMPILER PROCESSOR)
#
# Sets DICTORN_MUSL_FOUND and, when found, three lists:
#   DICTORN_MUSL_COMPILE_OPTIONS  musl's headers and the compiler's, in place
#                                 of glibc's and the C++ library's
#   DICTORN_MUSL_LINK_OPTIONS     a static link that starts with musl's start
#                                 files and takes no default library
#   DICTORN_MUSL_LINK_LIBRARIES   musl's C library and the end files, last
# The program needs nothing of the C++ run-time library, so none is linked:
# a use of one (allocation, exceptions, RTTI, iostreams) fails the link.
# DICTORN_MUSL_INCLUDE_DIR and DICTORN_MUSL_LIBRARY_DIR name another musl.

function(dictorn_find_musl compiler processor)
  set(DICTORN_MUSL_FOUND FALSE PARENT_SCOPE)
  # Debian's multiarch names (x86_64-linux-musl), then musl's own prefixes.
  set(include_dirs ${DICTORN_MUSL_INCLUDE_DIR}
    /usr/include/${processor}-linux-musl /usr/lib/musl/include
    /usr/local/musl/include)
  set(library_dirs ${DICTORN_MUSL_LIBRARY_DIR}
    /usr/lib/${processor}-linux-musl /usr/lib/musl/lib /usr/local/musl/lib)
  # bits/alltypes.h is musl's alone: glibc's headers are never taken for it.
  foreach(dir IN LISTS include_dirs)
    if(EXISTS ${dir}/bits/alltypes.h)
      set(include_dir ${dir})
      break()
    endif()
  endforeach()
  foreach(dir IN LISTS library_dirs)
    if(EXISTS ${dir}/crt1.o AND EXISTS ${dir}/libc.a)
      set(library_dir ${dir})
      break()
    endif()
  endforeach()
  if(NOT include_dir OR NOT library_dir)
    return()
  endif()

  # The compiler's headers (stddef.h's kin, the intrinsics) and its files
  # around a program: the object begin and end files and libgcc.
  foreach(file include crtbegin.o crtend.o libgcc.a)
    execute_process(COMMAND ${compiler} -print-file-name=${file}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    # An unknown name comes back unchanged, without a directory.
    if(NOT status EQUAL 0 OR NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      return()
    endif()
    string(MAKE_C_IDENTIFIER ${file} key)
    set(compiler_${key} ${path})
  endforeach()

  set(DICTORN_MUSL_FOUND TRUE PARENT_SCOPE)
  # Each -isystem joined to its directory: CMake drops a repeated option.
  set(DICTORN_MUSL_COMPILE_OPTIONS
    -nostdinc -nostdinc++ -isystem${include_dir}
    -isystem${compiler_include} -fno-exceptions -fno-rtti PARENT_SCOPE)
  set(DICTORN_MUSL_LINK_OPTIONS -static -nostdlib
    ${library_dir}/crt1.o ${library_dir}/crti.o ${compiler_crtbegin_o}
    PARENT_SCOPE)
  set(DICTORN_MUSL_LINK_LIBRARIES ${library_dir}/libc.a ${compiler_libgcc_a}
    ${compiler_crtend_o} ${library_dir}/crtn.o PARENT_SCOPE)
endfunction()

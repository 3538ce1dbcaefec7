# The whole build on musl, statically linked, with g++ and no C++ standard
# library at all: its headers are out of reach (-nostdinc++) and libstdc++ is
# not linked, so any use of the C++ run-time library fails the build. The
# tests need that library, so this build has none (package musl-tools):
#   cmake -S . -B build-musl -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-musl.cmake
# The default build makes the same program beside its tests.
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER g++)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
dictorn_find_musl(${CMAKE_CXX_COMPILER} ${CMAKE_HOST_SYSTEM_PROCESSOR})
if(NOT DICTORN_MUSL_FOUND)
  message(FATAL_ERROR "musl not found: install musl-tools, or name it with "
    "DICTORN_MUSL_INCLUDE_DIR and DICTORN_MUSL_LIBRARY_DIR")
endif()
set(DICTORN_ON_MUSL TRUE)

list(JOIN DICTORN_MUSL_COMPILE_OPTIONS " " CMAKE_CXX_FLAGS_INIT)
list(JOIN DICTORN_MUSL_LINK_OPTIONS " " CMAKE_EXE_LINKER_FLAGS_INIT)
# musl's C library and the end files close every link, the compiler's own
# checks included.
list(JOIN DICTORN_MUSL_LINK_LIBRARIES " " musl_libraries)
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_CXX_COMPILER> <FLAGS> \
<CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES> \
${musl_libraries}")
# The compiler checks run with this file too, and find the same musl.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DICTORN_MUSL_INCLUDE_DIR
  DICTORN_MUSL_LIBRARY_DIR)

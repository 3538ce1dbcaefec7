# The one list of warnings for everything this project compiles: the
# program, the tests and the fuzz targets link dictorn_warnings. A warning
# is an error where DICTORN_WERROR is on (the ci, asan, fuzz and Windows
# presets); a user's plain build only reports it, so a newer compiler's new
# warning never stops an install.
option(DICTORN_WERROR "Treat compiler warnings as errors" OFF)

add_library(dictorn_warnings INTERFACE)
target_compile_options(dictorn_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wold-style-cast -Wformat=2 -Wcast-qual -Wundef -Wimplicit-fallthrough
  -Wmissing-declarations
  # A table row written with designated initializers leaves the fields it
  # does not name at their defaults, by design.
  -Wno-missing-field-initializers
  # GCC 12 reports std::string concatenations in the tests as overlapping
  # copies (GCC bug 105651); the program itself uses no std::string.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
  # Under the sanitizers' instrumentation GCC reports reads of uninitialised
  # values inside libstdc++ that are not there (its manual warns of this).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:${DICTORN_SANITIZE}>>:-Wno-maybe-uninitialized>
  $<$<BOOL:${DICTORN_WERROR}>:-Werror>)

# Run by cmake --install (cmake/install.cmake): installs the files that name
# installed paths, with their @DICTORN_...@ tokens replaced for the prefix
# given now, and builds the sample's index in the data directory with the
# installed program.

foreach(kind bindir datadir mandir)
  if(IS_ABSOLUTE "${dictorn_${kind}}")
    set(dictorn_full_${kind} "${dictorn_${kind}}")
  else()
    set(dictorn_full_${kind} "${CMAKE_INSTALL_PREFIX}/${dictorn_${kind}}")
  endif()
endforeach()
# The tokens in share/dictorn-index.service and man/*.1.
set(DICTORN_INSTALL_BINDIR "${dictorn_full_bindir}")
set(DICTORN_INSTALL_DATADIR "${dictorn_full_datadir}")

# A macro, not a function: file(INSTALL) records the file in a list of the
# caller's scope, the install manifest's. The file written for this prefix
# is given the time of this install: file(INSTALL) passes over a file whose
# time and size agree, which a file written for another prefix of the same
# length (a prefix moved and installed again) could.
macro(dictorn_install_configured source destination)
  get_filename_component(name "${source}" NAME)
  configure_file("${dictorn_source_dir}/${source}"
    "${dictorn_work_dir}/${name}" @ONLY)
  file(TOUCH "${dictorn_work_dir}/${name}")
  # file(INSTALL) adds DESTDIR and records the file for uninstalling.
  file(INSTALL DESTINATION "${destination}" TYPE FILE
    FILES "${dictorn_work_dir}/${name}")
endmacro()
dictorn_install_configured(share/dictorn-index.service
  "${dictorn_full_datadir}")
dictorn_install_configured(man/dictorn.1 "${dictorn_full_mandir}")
dictorn_install_configured(man/dictorn-reindex.1 "${dictorn_full_mandir}")

# The sample quote file, unless the data directory holds one that differs
# from the sample being installed (a console user's edits, or an older
# sample): that one is kept, and the new sample goes beside it as
# dictorn.txt.new.
set(data "$ENV{DESTDIR}${dictorn_full_datadir}")
set(sample "${dictorn_source_dir}/sample/dictorn.txt")
set(sample_name dictorn.txt)
if(EXISTS "${data}/dictorn.txt")
  file(SHA256 "${data}/dictorn.txt" present_hash)
  file(SHA256 "${sample}" sample_hash)
  if(NOT present_hash STREQUAL sample_hash)
    set(sample_name dictorn.txt.new)
    message(STATUS "Kept: ${data}/dictorn.txt differs from the sample; the "
      "new sample is ${data}/dictorn.txt.new")
  endif()
endif()
file(INSTALL DESTINATION "${dictorn_full_datadir}" TYPE FILE
  RENAME ${sample_name} FILES "${sample}")

# The index of the quote file there, built afresh by the installed program
# run inside the data directory, with nothing of the installer's environment
# that could turn the run into a page or an answer of the quote API.
if(dictorn_run_installed)
  file(REMOVE "${data}/dictorn.ndx")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=PATH --unset=QUERY_STRING
      --unset=PATH_INFO "$ENV{DESTDIR}${dictorn_full_bindir}/dictorn"
    WORKING_DIRECTORY "${data}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT EXISTS "${data}/dictorn.ndx")
    message(FATAL_ERROR "dictorn built no index in ${data} (status "
      "${status}):\n${output}")
  endif()
  message(STATUS "Built: ${data}/dictorn.ndx")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dictorn_full_datadir}/dictorn.ndx")
endif()

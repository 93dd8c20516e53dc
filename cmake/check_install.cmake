# Installs the build into a scratch prefix and checks what lands where; the
# manual pages must render without warnings where man is installed.
# Called with -DBUILD=... -DPREFIX=... -DSOURCE=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "install failed: ${installed}")
endif()
foreach(path bin/tally${SUFFIX} bin/tlinst${SUFFIX} share/man/man1/tally.1 share/man/man1/tlinst.1)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
find_program(MAN man)
if(MAN)
  foreach(page tally tlinst)
    execute_process(COMMAND "${MAN}" --warnings -l "${PREFIX}/share/man/man1/${page}.1"
                    RESULT_VARIABLE shown OUTPUT_QUIET ERROR_VARIABLE warnings)
    if(NOT shown EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "man ${page}.1: ${shown} ${warnings}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${PREFIX}")

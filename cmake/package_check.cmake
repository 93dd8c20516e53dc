# Helpers of the package checks: run a program and stop on failure, and
# compare a site's reports with those of the build's own program.

# Runs the command in `dir`; stops the check unless it exits with 0. Its
# output streams are left in run_output and run_errors.
function(run_or_fail what dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} ended with ${result}:\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
  set(run_errors "${err}" PARENT_SCOPE)
endfunction()

# The one file in `dir` that `pattern` matches, in `out_var`; stops the check
# unless there is exactly one. Also starts the check's work directory afresh.
function(the_one_package out_var dir pattern what work)
  file(GLOB found "${dir}/${pattern}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one ${what} in ${dir}, found: ${found}")
  endif()
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# A fresh copy of the example site in `dir`.
function(copy_site from dir)
  file(REMOVE_RECURSE "${dir}")
  file(COPY "${from}/" DESTINATION "${dir}")
endfunction()

# The reports that the packaged programs wrote in `dir` are the bytes that
# the build's own tally writes on the same site and configuration.
function(expect_reference_reports dir reference work)
  copy_site("${dir}" "${work}/reference-site")
  file(REMOVE "${work}/reference-site/REPORT.TXT" "${work}/reference-site/REPORT.ANS")
  run_or_fail("the build's tally" "${work}/reference-site" "${reference}")
  foreach(report REPORT.TXT REPORT.ANS)
    file(SHA256 "${dir}/${report}" packaged)
    file(SHA256 "${work}/reference-site/${report}" built)
    if(NOT packaged STREQUAL built)
      message(FATAL_ERROR "${report} differs from the build's own: ${dir}/${report}")
    endif()
  endforeach()
  file(READ "${dir}/REPORT.TXT" head LIMIT 1 HEX)
  if(NOT head STREQUAL "05")
    message(FATAL_ERROR "REPORT.TXT does not start with byte 5: ${head}")
  endif()
endfunction()

# Checks the Debian package: lintian has nothing to say about it (not even
# an information tag, so it is built with the distribution's hardening), it depends
# on the libraries that its programs use, it holds the programs, the manual
# pages and the documentation, and its programs, unpacked into a scratch
# root, set up and run the example site and write the build's own reports.
# Called with -DPACKAGES=... -DSITE=... -DWORK=... -DREFERENCE=...
include(${CMAKE_CURRENT_LIST_DIR}/package_check.cmake)

the_one_package(debs "${PACKAGES}" "tally_*.deb" "Debian package" "${WORK}")

# With -I lintian also names a program built without the distribution's
# hardening (hardening-no-fortify-functions, -no-bindnow, -no-relro, -no-pie).
run_or_fail(lintian "${WORK}" lintian -I --fail-on error,warning "${debs}")
if(NOT run_output STREQUAL "")
  message(FATAL_ERROR "lintian:\n${run_output}")
endif()

run_or_fail(dpkg-deb "${WORK}" dpkg-deb --field "${debs}" Depends)
foreach(library libc6 libstdc\\+\\+6 libgcc-s1)
  if(NOT run_output MATCHES "(^|, )${library} ")
    message(FATAL_ERROR "the package does not depend on ${library}: ${run_output}")
  endif()
endforeach()

set(root "${WORK}/root")
run_or_fail(dpkg-deb "${WORK}" dpkg-deb -x "${debs}" "${root}")
set(doc usr/share/doc/tally)
foreach(path usr/bin/tally usr/bin/tlinst usr/share/man/man1/tally.1.gz
             usr/share/man/man1/tlinst.1.gz ${doc}/README.md ${doc}/CHANGELOG.md ${doc}/counts.schema.json ${doc}/copyright ${doc}/changelog.gz
             ${doc}/examples/site/CALLERS.LOG ${doc}/examples/site/DOOR.LST
             ${doc}/examples/cron/tally.crontab ${doc}/examples/logrotate/tally
             ${doc}/examples/systemd/tally.service
             ${doc}/examples/systemd/tally.timer)
  if(NOT EXISTS "${root}/${path}")
    message(FATAL_ERROR "not in the package: ${path}")
  endif()
endforeach()
find_program(MAN man)
if(MAN)
  foreach(page tally tlinst)
    run_or_fail("man ${page}" "${WORK}" "${MAN}" --warnings -l "${root}/usr/share/man/man1/${page}.1.gz")
    if(NOT run_errors STREQUAL "")
      message(FATAL_ERROR "man ${page}.1.gz:\n${run_errors}")
    endif()
  endforeach()
endif()

# And hardening-check, where it is installed, on each program by itself:
# PIE, stack protector, fortify, relro and immediate binding (stack clash
# protection it only reports; control flow integrity is left out), as the
# flags of Debian 12's dpkg-buildflags give neither.
find_program(HARDENING_CHECK hardening-check)
if(HARDENING_CHECK)
  foreach(program tally tlinst)
    execute_process(COMMAND "${HARDENING_CHECK}" --nocfprotection
                            "${root}/usr/bin/${program}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "hardening-check ${program}:\n${out}")
    endif()
  endforeach()
endif()

set(site "${WORK}/site")
copy_site("${root}/${doc}/examples/site" "${site}")
run_or_fail(tlinst "${site}" "${root}/usr/bin/tlinst" --log-dir= --ansi-report REPORT.ANS
            --plain-report REPORT.TXT --show all)
run_or_fail(tally "${site}" "${root}/usr/bin/tally")
if(NOT run_errors MATCHES "Done\\.\n$")
  message(FATAL_ERROR "tally did not end with Done.:\n${run_errors}")
endif()
expect_reference_reports("${site}" "${REFERENCE}" "${WORK}")
file(REMOVE_RECURSE "${WORK}")

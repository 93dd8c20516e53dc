# Checks the Windows zip: it holds the stripped programs, the README as CR LF
# text and the example site, and its tlinst.exe and tally.exe, run under wine
# from the unpacked folder, set up and run the example site and write the
# build's own reports.
# Called with -DPACKAGES=... -DSITE=... -DWORK=... -DREFERENCE=... -DWINE_RUN=...
include(${CMAKE_CURRENT_LIST_DIR}/package_check.cmake)

the_one_package(zips "${PACKAGES}" "tally-*-win64.zip" "Windows zip" "${WORK}")
run_or_fail(unzip "${WORK}" "${CMAKE_COMMAND}" -E tar xf "${zips}")
get_filename_component(folder "${zips}" NAME_WLE)
set(top "${WORK}/${folder}")

foreach(path tally.exe tlinst.exe README.TXT example-site/CALLERS.LOG example-site/DOOR.LST
             example-site/README.TXT)
  if(NOT EXISTS "${top}/${path}")
    message(FATAL_ERROR "not in the zip: ${path}")
  endif()
endforeach()
foreach(text README.TXT example-site/README.TXT)
  # Read as bytes: a text read would drop the CRs.
  file(READ "${top}/${text}" content HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${content}")
  string(REPLACE "0d 0a " "" without_crlf "${bytes}")
  if(without_crlf STREQUAL bytes OR without_crlf MATCHES "(^| )0a ")
    message(FATAL_ERROR "${text} is not CR LF text")
  endif()
endforeach()
foreach(program tally.exe tlinst.exe)
  file(STRINGS "${top}/${program}" debug_sections REGEX "^\\.debug_")
  if(debug_sections)
    message(FATAL_ERROR "${program} is not stripped: ${debug_sections}")
  endif()
endforeach()

set(site "${WORK}/site")
copy_site("${top}/example-site" "${site}")
run_or_fail(tlinst.exe "${site}" sh "${WINE_RUN}" "${top}/tlinst.exe" --log-dir= --ansi-report
            REPORT.ANS --plain-report REPORT.TXT --show all)
run_or_fail(tally.exe "${site}" sh "${WINE_RUN}" "${top}/tally.exe")
if(NOT run_errors MATCHES "Done\\.\r?\n$")
  message(FATAL_ERROR "tally.exe did not end with Done.:\n${run_errors}")
endif()
expect_reference_reports("${site}" "${REFERENCE}" "${WORK}")
file(REMOVE_RECURSE "${WORK}")

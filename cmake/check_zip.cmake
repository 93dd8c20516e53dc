# Checks a Windows zip, that of the 32-bit or the 64-bit build: it holds the
# stripped programs for that Windows, its own README and the licence as CR LF
# text, both manuals as HTML that parses and as CR LF text, each with every
# section of its manual page, and the example site, with no folder around
# them (it is unpacked into the folder tally runs in); its tlinst.exe and
# tally.exe, run under wine from where it was unpacked, set up and run the
# example site and write the build's own reports, and tally.exe --help names
# the manual's file.
# Called with -DPACKAGES=... -DSITE=... -DWORK=... -DREFERENCE=... -DWINE_RUN=...
# -DBITS=32|64 -DMANUALS=<the directory of the manual pages>
include(${CMAKE_CURRENT_LIST_DIR}/package_check.cmake)

the_one_package(zips "${PACKAGES}" "tally-*-win${BITS}.zip" "Windows zip" "${WORK}")
set(top "${WORK}/unpacked")
file(MAKE_DIRECTORY "${top}")
run_or_fail(unzip "${top}" "${CMAKE_COMMAND}" -E tar xf "${zips}")
run_or_fail(list "${top}" "${CMAKE_COMMAND}" -E tar tf "${zips}")
string(REGEX MATCHALL "[^\n]+" entries "${run_output}")
foreach(entry ${entries})
  if(NOT entry MATCHES "^(tally\\.exe|tlinst\\.exe|README\\.TXT|LICENSE\\.TXT|counts\\.schema\\.json|(tally|tlinst)-manual\\.(html|txt)|example-site/?.*)$")
    message(FATAL_ERROR "the zip holds ${entry}, not only the folder's files")
  endif()
endforeach()

foreach(path tally.exe tlinst.exe README.TXT LICENSE.TXT counts.schema.json tally-manual.html tally-manual.txt
             tlinst-manual.html tlinst-manual.txt example-site/CALLERS.LOG example-site/DOOR.LST
             example-site/README.TXT)
  if(NOT EXISTS "${top}/${path}")
    message(FATAL_ERROR "not in the zip: ${path}")
  endif()
endforeach()
foreach(text README.TXT LICENSE.TXT tally-manual.txt tlinst-manual.txt example-site/README.TXT)
  # Read as bytes: a text read would drop the CRs.
  file(READ "${top}/${text}" content HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${content}")
  string(REPLACE "0d 0a " "" without_crlf "${bytes}")
  if(without_crlf STREQUAL bytes OR without_crlf MATCHES "(^| )0a ")
    message(FATAL_ERROR "${text} is not CR LF text")
  endif()
endforeach()
# The zip's README is its own, not the one about building: it tells a
# sysop how to set up a site, run it nightly and look at the bulletin.
file(READ "${top}/README.TXT" readme)
foreach(told "tlinst --log-dir" "--bbs-name" "schtasks /create" "chcp 437" "tally --preview"
             "tally-manual.html" "yesterday's")
  string(FIND "${readme}" "${told}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.TXT does not tell ${told}")
  endif()
endforeach()
if(readme MATCHES "cmake --")
  message(FATAL_ERROR "README.TXT is about building, not about using the zip")
endif()
foreach(page tally tlinst)
  run_or_fail("${page} manual" "${top}" python3 "${CMAKE_CURRENT_LIST_DIR}/check_manual_html.py"
              "${MANUALS}/${page}.1" "${top}/${page}-manual.html" "${top}/${page}-manual.txt")
endforeach()

# The machine of the PE header: 014c for 32-bit x86, 8664 for x86-64.
if(BITS EQUAL 32)
  set(machine "4c01")
else()
  set(machine "6486")
endif()
foreach(program tally.exe tlinst.exe)
  file(STRINGS "${top}/${program}" debug_sections REGEX "^\\.debug_")
  if(debug_sections)
    message(FATAL_ERROR "${program} is not stripped: ${debug_sections}")
  endif()
  file(READ "${top}/${program}" header_at OFFSET 60 LIMIT 4 HEX)
  string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" header_at "${header_at}")
  math(EXPR machine_at "${header_at} + 4")
  file(READ "${top}/${program}" found OFFSET ${machine_at} LIMIT 2 HEX)
  if(NOT found STREQUAL machine)
    message(FATAL_ERROR "${program} is not for ${BITS}-bit Windows: machine ${found}")
  endif()
endforeach()

set(site "${WORK}/site")
copy_site("${top}/example-site" "${site}")
run_or_fail(tlinst.exe "${site}" sh "${WINE_RUN}" "${top}/tlinst.exe" --log-dir= --ansi-report
            REPORT.ANS --plain-report REPORT.TXT --show all)
run_or_fail(help "${site}" sh "${WINE_RUN}" "${top}/tally.exe" --help)
if(NOT run_output MATCHES "tally-manual\\.html")
  message(FATAL_ERROR "tally.exe --help does not name the manual's file:\n${run_output}")
endif()
run_or_fail(tally.exe "${site}" sh "${WINE_RUN}" "${top}/tally.exe")
if(NOT run_errors MATCHES "Done\\.\r?\n$")
  message(FATAL_ERROR "tally.exe did not end with Done.:\n${run_errors}")
endif()
expect_reference_reports("${site}" "${REFERENCE}" "${WORK}")
file(REMOVE_RECURSE "${WORK}")

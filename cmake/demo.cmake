# Runs tally on a fresh copy of the example site and shows the plain report.
# Called with -DTALLY=... -DTLINST=... -DSITE=... -DWORK=...
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SITE}/" DESTINATION "${WORK}")

execute_process(
  COMMAND "${TLINST}" --file "${WORK}/TALLY2.CFG" --log-dir "" --ansi-report REPORT.ANS
          --plain-report REPORT.TXT --show all
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE setup_result)
if(NOT setup_result EQUAL 0)
  message(FATAL_ERROR "tlinst could not write the example configuration (${setup_result})")
endif()

# The name is the site's, in its TALLY2.CFG.
execute_process(
  COMMAND "${TLINST}" --file "${WORK}/TALLY2.CFG" --bbs-name "THE EXAMPLE BBS"
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE name_result)
if(NOT name_result EQUAL 0)
  message(FATAL_ERROR "tlinst could not name the example BBS (${name_result})")
endif()

execute_process(COMMAND "${TALLY}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE tally_result)
if(NOT tally_result EQUAL 0)
  message(FATAL_ERROR "tally ended with exit code ${tally_result}")
endif()

message(STATUS "The plain report, ${WORK}/REPORT.TXT:")
execute_process(COMMAND iconv -f CP437 -t UTF-8 "${WORK}/REPORT.TXT" RESULT_VARIABLE shown)
if(NOT shown EQUAL 0)
  message(FATAL_ERROR "iconv could not show the report")
endif()
message(STATUS "The ANSI report, for callers' terminals, is ${WORK}/REPORT.ANS")

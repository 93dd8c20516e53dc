# Runs tally on a fresh copy of the example site and shows the ANSI report as
# a caller sees it: in colour, its code page 437 bytes converted for a UTF-8
# terminal, and without the control bytes at its ends (a terminal may answer
# the first, Ctrl-E, by typing its answer-back text).
# Called with -DTALLY=... -DTLINST=... -DSITE=... -DWORK=...
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SITE}/" DESTINATION "${WORK}")

execute_process(
  COMMAND "${TLINST}" --file "${WORK}/TALLY2.CFG" --log-dir "" --ansi-report REPORT.ANS
          --plain-report REPORT.TXT --show all
          # Fourteen statistic lines, so that the whole report, header and
          # all, fits a terminal of 24 rows.
          --hide 1200,9600,error-correction,non-public-messages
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

message(STATUS "The ANSI report, ${WORK}/REPORT.ANS (the plain one is REPORT.TXT):")
execute_process(COMMAND tr -d "\\005\\020" COMMAND iconv -f CP437 -t UTF-8
                INPUT_FILE "${WORK}/REPORT.ANS" RESULT_VARIABLE shown)
if(NOT shown EQUAL 0)
  message(FATAL_ERROR "iconv could not show the report (${shown})")
endif()

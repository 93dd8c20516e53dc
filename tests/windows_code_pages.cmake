# tlinst's --bbs-name under the ANSI code pages of Western and of Cyrillic
# Windows, 1252 and 1251. Wine takes the ANSI code page from the language of
# the locale it is started in, and reads the command line in the locale's
# character set; so tlinst is run in en_US.UTF-8 and in ru_RU.UTF-8, locales
# made here with localedef into this test's own directory and found by wine
# through LOCPATH. A letter of the BBS name that code page 437 has is stored
# whatever the ANSI code page holds; one that it lacks is refused by name,
# and nothing is written.
# Called with -DTLINST=... -DWINE_RUN=... -DWORK=...
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/locales")
foreach(locale en_US ru_RU)
  execute_process(COMMAND localedef --no-archive -i ${locale} -f UTF-8 "${WORK}/locales/${locale}.UTF-8"
                  RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE why)
  if(NOT EXISTS "${WORK}/locales/${locale}.UTF-8/LC_CTYPE")
    message(FATAL_ERROR "localedef cannot make ${locale}.UTF-8 (${made}): ${why}")
  endif()
endforeach()

# Runs wine in the locale; `ran`, `ran_out` and `ran_err` receive what came of it.
function(in_locale locale)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LOCPATH=${WORK}/locales LC_ALL=${locale}.UTF-8
                          LANG=${locale}.UTF-8 ${WINE_RUN} ${ARGN}
                  WORKING_DIRECTORY "${WORK}/site" RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 120)
  set(ran "${code}" PARENT_SCOPE)
  set(ran_out "${out}" PARENT_SCOPE)
  set(ran_err "${err}" PARENT_SCOPE)
endfunction()

# locale | the option as typed | the name stored, in hexadecimal code page 437
# (or the character named in the refusal). A file name goes to Windows in the
# ANSI code page: one with a character that the code page lacks is refused,
# as the file it would name is not the one typed.
set(cases
  "en_US|--bbs-name=Ω BBS|ea20424253"
  "en_US|--bbs-name=CAFÉ BBS|4341469020424253"
  "en_US|--bbs-name=Пр BBS|U+041F"
  "ru_RU|--bbs-name=CAFÉ BBS|4341469020424253"
  "ru_RU|--bbs-name Ω BBS|ea20424253"
  "ru_RU|--bbs-name=Пр BBS|U+041F"
  "en_US|--plain-report=Ω.TXT|U+03A9"
  "ru_RU|--plain-report=CAFÉ.TXT|U+00C9"
  "ru_RU|--file=CAFÉ.CFG|U+00C9")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 locale)
  list(GET fields 1 option)
  list(GET fields 2 expected)
  file(REMOVE_RECURSE "${WORK}/site")
  file(MAKE_DIRECTORY "${WORK}/site")
  # "--bbs-name NAME" is two arguments, "--bbs-name=NAME" one.
  set(typed "${option}")
  if(option MATCHES "^--bbs-name (.*)$")
    set(typed --bbs-name "${CMAKE_MATCH_1}")
  endif()
  in_locale(${locale} "${TLINST}" --ansi-report R.ANS --plain-report R.TXT --log-dir . ${typed})
  set(what "${locale}.UTF-8, ${option}")
  if(expected MATCHES "^U\\+")
    string(FIND "${ran_err}" "${expected}" told)
    if(NOT ran EQUAL 2 OR told EQUAL -1)
      string(APPEND failures "${what}: exit ${ran}, not refused naming ${expected}: ${ran_err}\n")
    else()
      file(GLOB written "${WORK}/site/*")
      if(written)
        string(APPEND failures "${what}: refused, yet ${written} is written\n")
      endif()
    endif()
    continue()
  endif()
  if(NOT ran EQUAL 0 OR NOT EXISTS "${WORK}/site/TALLY2.CFG")
    string(APPEND failures "${what}: exit ${ran}: ${ran_err}\n")
    continue()
  endif()
  file(READ "${WORK}/site/TALLY2.CFG" stored OFFSET 263 HEX)
  string(LENGTH "${expected}" size)
  math(EXPR size "${size} / 2")
  # The trailer: its tag, the name's length, the name.
  if(size LESS 16)
    set(length "0${size}")
  endif()
  string(FIND "${stored}" "${length}${expected}" at)
  if(at EQUAL -1)
    string(APPEND failures "${what}: stored ${stored}, not ${expected}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")

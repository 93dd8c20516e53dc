# Checks that the demo needs neither GoogleTest nor the benchmark library:
# the demo preset, configured in a scratch directory where neither can be
# found, builds and shows the ANSI report in colour with its bars converted
# for a UTF-8 terminal. That the same configuration with the tests asks for
# GoogleTest and fails shows that GoogleTest was indeed out of reach.
# Called with -DSOURCE=... -DWORK=...
set(unfindable -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
file(REMOVE_RECURSE "${WORK}")

execute_process(COMMAND ${CMAKE_COMMAND} --preset demo -B "${WORK}/with-tests" ${unfindable}
                        -DTALLY_BUILD_TESTS=ON
                WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
  message(FATAL_ERROR "GoogleTest was found although it was made unfindable")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --preset demo -B "${WORK}/demo" ${unfindable}
                WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE result OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the demo preset did not configure without GoogleTest:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/demo" --target demo --parallel 6
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the demo did not build and run without GoogleTest:\n${out}")
endif()

string(ASCII 27 esc)
# The header, and a bar of double lines ending in its tee in bright cyan,
# converted to UTF-8.
foreach(expected "${esc}[1;37m              Statistics based on callers to"
                 "NUMBER OF CALLERS  : ${esc}[1;36m═══" "═╡${esc}[1;34m")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the demo did not show `${expected}`:\n${out}")
  endif()
endforeach()
if(EXISTS "${WORK}/demo/tests" OR EXISTS "${WORK}/demo/bench")
  message(FATAL_ERROR "the demo build also configured the tests or the benchmarks")
endif()
file(REMOVE_RECURSE "${WORK}")

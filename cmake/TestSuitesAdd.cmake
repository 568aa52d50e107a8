# Run after a test program's link (cmake/TestSuites.cmake): writes CTEST_FILE, one CTest test per
# GoogleTest suite of TEST_EXECUTABLE. Arguments (-D): TEST_EXECUTABLE, TEST_WORKING_DIR,
# TEST_SETTINGS_FILE (sets case_timeout, alone, two_cpus and properties), TEST_DISCOVERY_TIMEOUT,
# CTEST_FILE, TEST_LAUNCHER (runs each suite on the processors CTest gives it: resource "cpus", one
# slot each; one processor a suite, two for the suites named in two_cpus).
cmake_minimum_required(VERSION 3.25)

include("${TEST_SETTINGS_FILE}")
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${output}${errors}")
endif()

# The listing: a suite is a line "<suite>." (a typed suite adds "  # TypeParam = ..."), followed by
# its cases, each on a line of its own indented by two spaces (a parameterised case adds
# "  # GetParam() = ..."). Only the names are read; a line the program printed itself is neither.
string(REGEX MATCHALL "\n[A-Za-z0-9_/]+\\.|\n  [A-Za-z0-9_/]+" lines "\n${output}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\n  ([A-Za-z0-9_/]+)$")
    if(suite STREQUAL "")
      continue()
    endif()
    set(case "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST suites)
      list(APPEND suites "${suite}")
      set(cases_${suite} 0)
    endif()
    if("${suite}.${case}" IN_LIST alone)
      list(APPEND alone_${suite} "${case}")
    elseif(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  elseif(line MATCHES "^\n([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests:\n${output}")
endif()
foreach(suite IN LISTS two_cpus)
  if(NOT suite IN_LIST suites)
    message(FATAL_ERROR "${TEST_EXECUTABLE} has no test suite ${suite} to run on two processors")
  endif()
endforeach()
foreach(name IN LISTS alone)
  string(REGEX REPLACE "\\.[^.]*$" "" suite "${name}")
  string(REGEX REPLACE "^.*\\." "" case "${name}")
  if(NOT case IN_LIST alone_${suite})
    message(FATAL_ERROR "${TEST_EXECUTABLE} has no test ${name} to run alone")
  endif()
endforeach()

set(script "")
# One CTest test: <name> runs the cases <filter> selects, <count> of them. A filter that selects
# nothing would pass without testing: that fails instead.
function(add_suite_test name suite filter count)
  if(suite IN_LIST two_cpus)
    set(cpus "2,cpus:1")
  else()
    set(cpus "cpus:1")
  endif()
  if(case_timeout GREATER 0)
    math(EXPR timeout "${case_timeout} * ${count}")
    set(timeout_property " TIMEOUT ${timeout}")
  else()
    set(timeout_property "")
  endif()
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_LAUNCHER}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]\n"
    "  RESOURCE_GROUPS ${cpus}\n"
    "  FAIL_REGULAR_EXPRESSION [==[\\] 0 tests from 0 test suites ran]==]${timeout_property}${properties})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

foreach(suite IN LISTS suites)
  # The whole suite runs, its disabled cases excepted, as GoogleTest runs them by default.
  if(cases_${suite} GREATER 0)
    set(filter "${suite}.*")
    if(alone_${suite})
      list(TRANSFORM alone_${suite} PREPEND "${suite}." OUTPUT_VARIABLE excluded)
      list(JOIN excluded ":" excluded)
      string(APPEND filter "-${excluded}")
    endif()
    add_suite_test("${suite}" "${suite}" "${filter}" ${cases_${suite}})
  endif()
  foreach(case IN LISTS alone_${suite})
    add_suite_test("${suite}.${case}" "${suite}" "${suite}.${case}" 1)
  endforeach()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")

# CTest runs a GoogleTest program once per test suite (TEST/TEST_F/TEST_P suite), with
# --gtest_filter=<suite>.*, instead of once per test case: a sanitized test program spends about half
# a CPU-second starting, which over two thousand cases was a third of the test run. A failing case
# fails its suite's CTest entry, and GoogleTest's output, printed by --output-on-failure, names it.
#
# wz_test_suites(<target> [DISCOVERY_TIMEOUT <seconds>] [ALONE <suite>.<case>...]
#                [TWO_CPUS <suite>...] [PROPERTIES <name> <value>...])
#   After each link the program lists its tests (--gtest_list_tests); every suite becomes the CTest
#   test <suite>, with the given test properties. TIMEOUT is per case: a suite of n cases gets n
#   times it. A case named by ALONE needs a process of its own (it reads state that the cases before
#   it would have set): it is the CTest test <suite>.<case>, and its suite's test leaves it out.
#   A suite named by TWO_CPUS tests threads that work beside each other (the software device's span
#   threads): it asks for two processors instead of one.
#
# Each suite runs through tests/support/run-on-cpu.sh and asks CTest for one slot of the resource
# "cpus" (RESOURCE_GROUPS cpus:1): scripts/test gives CTest a resource file with one slot per
# processor it may use, so every suite running has a processor of its own. A TWO_CPUS suite asks for
# two such slots (RESOURCE_GROUPS 2,cpus:1) and runs on both processors it was given. Without a
# resource file CTest ignores the request and the suites run unpinned.
#
# Run one case alone with the program itself: <program> --gtest_filter=<suite>.<case>.

set(_WZ_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesAdd.cmake)
set(_WZ_TEST_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/../tests/support/run-on-cpu.sh)
cmake_path(NORMAL_PATH _WZ_TEST_LAUNCHER)

function(wz_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT" "ALONE;TWO_CPUS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "wz_test_suites(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  # The settings travel through a file: the properties' values may hold lists, which a command line
  # would split. They are kept as the further arguments of set_tests_properties.
  set(timeout 0)
  set(properties "")
  set(items ${arg_PROPERTIES})
  while(items)
    list(POP_FRONT items name value)
    if(name STREQUAL "TIMEOUT")
      set(timeout ${value})
    else()
      string(APPEND properties " [==[${name}]==] [==[${value}]==]")
    endif()
  endwhile()
  set(settings_file "${base}_settings.cmake")
  set(settings "set(case_timeout ${timeout})\nset(alone [===[${arg_ALONE}]===])\n")
  string(APPEND settings "set(two_cpus [===[${arg_TWO_CPUS}]===])\nset(properties [===[${properties}]===])\n")
  file(GENERATE OUTPUT "${settings_file}" CONTENT "${settings}")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${base}.cmake"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_SETTINGS_FILE=${settings_file}"
            -D "TEST_DISCOVERY_TIMEOUT=${arg_DISCOVERY_TIMEOUT}"
            -D "CTEST_FILE=${base}.cmake"
            -D "TEST_LAUNCHER=${_WZ_TEST_LAUNCHER}"
            -P "${_WZ_TEST_SUITES_SCRIPT}"
    VERBATIM)
  # Read by CTest; until the program is built, a test that fails says so.
  file(WRITE "${base}_include.cmake"
       "if(EXISTS \"${base}.cmake\")\n"
       "  include(\"${base}.cmake\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

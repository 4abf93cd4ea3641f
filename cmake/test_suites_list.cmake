# Run by ctest through the include file of cmake/test_suites.cmake: lists the suites of one
# GoogleTest program and writes the ctest file that runs each suite on its own.
# Takes exe, list_file, program, label, timeout and directory.

# A sanitizer build's program can take several seconds just to start on a busy machine.
execute_process(COMMAND "${exe}" --gtest_list_tests
  WORKING_DIRECTORY "${directory}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${exe} --gtest_list_tests failed (${result}):\n${output}\n${errors}")
endif()

set(content "")
set(suites 0)
set(tests 0)
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
# Adds one ctest test running the tests the filter picks.
macro(add_run name filter)
  string(APPEND content
    "add_test([=[${program}.${name}]=] \"${exe}\" [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${program}.${name}]=] PROPERTIES LABELS ${label} "
    "TIMEOUT ${timeout} WORKING_DIRECTORY \"${directory}\")\n")
endmacro()

foreach(line IN LISTS lines)
  # A suite's line is its name and a full stop (a typed or value-parameterised suite may add a
  # comment after it); its tests follow, indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    math(EXPR suites "${suites} + 1")
    # An instantiated suite runs one test body over many parameters, which can take minutes
    # in all: each of its tests is a ctest test of its own, so that they spread over the cores.
    if(suite MATCHES "/")
      set(each_alone TRUE)
    else()
      set(each_alone FALSE)
      add_run("${suite}" "${suite}.*")
    endif()
  elseif(line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)" AND DEFINED suite)
    math(EXPR tests "${tests} + 1")
    if(each_alone)
      add_run("${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
if(suites EQUAL 0)
  message(FATAL_ERROR "${exe} lists no test suite:\n${output}")
endif()
file(WRITE "${list_file}" "${content}")
get_filename_component(count_file "${list_file}" NAME_WLE)
file(WRITE "${directory}/${count_file}.count" "${tests}\n")

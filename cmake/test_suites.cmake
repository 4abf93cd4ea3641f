# Registers a GoogleTest program with ctest as one test per test suite, not one per test.
#
# ctest starts a program once for each test it knows, and starting a sanitizer build's test
# program costs more than most of its tests take to run; a suite's tests also share their
# fixtures' set-up code, so running them in one process is what the program does anyway when
# started by hand. A failing suite's output names each test of it that failed. A value- or
# type-parameterised suite is the exception: its tests run the same body over many
# parameters, can take minutes in all, and are each a ctest test of their own.
#
# The suites are listed when ctest runs (the program must be built first), and listed again
# only when the program (or this lister) is newer than the list. Each ctest test is named
# "<program without test_>.<suite>", e.g. "storage.BlobChainTest"; the count of the program's
# tests is kept beside its list (<program>_suites.count) for the closing line of scripts/test.

set(ZELTIM_SUITE_LISTER "${CMAKE_CURRENT_LIST_DIR}/test_suites_list.cmake")

function(zeltim_test_suites target label timeout)
  string(REGEX REPLACE "^test_" "" program "${target}")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe \"$<TARGET_FILE:${target}>\")
set(list_file \"${list_file}\")
if(NOT EXISTS \"\${exe}\")
  add_test(${program}.NOT_BUILT ${program}.NOT_BUILT)
elseif(NOT EXISTS \"\${list_file}\" OR \"\${exe}\" IS_NEWER_THAN \"\${list_file}\"
       OR \"${ZELTIM_SUITE_LISTER}\" IS_NEWER_THAN \"\${list_file}\")
  execute_process(COMMAND \"${CMAKE_COMMAND}\" -D \"exe=\${exe}\" -D \"list_file=\${list_file}\"
    -D \"program=${program}\" -D \"label=${label}\" -D \"timeout=${timeout}\"
    -D \"directory=${CMAKE_CURRENT_BINARY_DIR}\" -P \"${ZELTIM_SUITE_LISTER}\"
    RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR \"listing the suites of \${exe} failed\")
  endif()
endif()
if(EXISTS \"\${list_file}\")
  include(\"\${list_file}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

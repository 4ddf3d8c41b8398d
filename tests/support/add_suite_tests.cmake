# Writes a ctest file with one test per GoogleTest suite of a test program
# (each instantiation of a parameterised suite is a suite of its own), run
# as PROGRAM --gtest_filter=SUITE.*. One process per suite, rather than one
# per case, keeps the quick loop quick: starting a process costs more here
# than most cases do. A suite whose name begins with "Slow" gets the label
# slow, and a high cost, so that a parallel ctest starts it first rather
# than leaving it to run alone at the end. The names of the tests are left in the list zelkin_suites, for the
# properties that the including file sets. Run after each build of the
# program, with
#   -D PROGRAM=<test program> -D NAME=<name prefix> -D WORKING_DIRECTORY=<dir>
#   -D OUTPUT=<ctest file to write> -P add_suite_tests.cmake
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}")
endif()

# Suite lines start in column 0 and end in "." (and a comment for typed
# suites); the cases under them are indented.
# Parameter values in the comments may hold ';', '[' and ']', which would
# split or join CMake list items; suite names never do.
string(REGEX REPLACE "[][;]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(content "set(zelkin_suites)\n")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^ ][^ ]*)\\.( *#.*)?$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  set(test "${NAME}/${suite}")
  string(APPEND content
    "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n"
    "list(APPEND zelkin_suites [==[${test}]==])\n")
  if(suite MATCHES "^Slow")
    string(APPEND content "set_tests_properties([==[${test}]==] PROPERTIES LABELS slow COST 1000)\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")

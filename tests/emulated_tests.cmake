# Read by ctest in a cross build: lists the tests by running the exe under the
# emulator and adds one ctest test per GoogleTest test. An exe that cannot run
# there may exit 0 and print nothing, so each test must show GoogleTest's
# summary of one or more passed tests and no failure, or that it was skipped.
execute_process(COMMAND ${emulator} ${test_exe} --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
    message(WARNING "${test_exe} --gtest_list_tests failed: ${listed}")
    return()
endif()
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^  ([^ ]+)$")
        set(name "${suite}${CMAKE_MATCH_1}")
        add_test("${name}" ${emulator} ${test_exe} "--gtest_filter=${name}")
        set_tests_properties("${name}" PROPERTIES TIMEOUT 600
            PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [1-9][0-9]* tests?\\."
            FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]"
            SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] 1 test, listed below")
    elseif(line MATCHES "^([^ ]+\\.)$")
        set(suite "${CMAKE_MATCH_1}")
    endif()
endforeach()

# Read by ctest in a cross build: lists the tests by running the exe under the
# emulator and adds one ctest test per GoogleTest test. An exe that cannot run
# there may exit 0 and print nothing, so each test must show GoogleTest's
# summary of one or more passed (or skipped) tests and no failure; each runs
# through emulated_run.cmake, which starts it again when wine never started
# it. The tests of
# the portalk_service suite change the one PortTalk service: one at a time.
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
        add_test("${name}" ${cmake_command} "-Demulator=${emulator}" "-Dtest_exe=${test_exe}"
            "-Dname=${name}" -P ${CMAKE_CURRENT_LIST_DIR}/emulated_run.cmake)
        set_tests_properties("${name}" PROPERTIES TIMEOUT 600
            PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [1-9][0-9]* tests?\\.;\\[  SKIPPED \\] [1-9][0-9]* tests?,"
            FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
        if(suite STREQUAL "portalk_service.")
            set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK portalk_service)
        endif()
    elseif(line MATCHES "^([^ ]+\\.)$")
        set(suite "${CMAKE_MATCH_1}")
    endif()
endforeach()

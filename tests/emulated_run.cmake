# Runs one GoogleTest test under the emulator and prints what it printed. Under
# load wine sometimes fails to start a process at all, which then prints
# nothing of GoogleTest's: such a start is tried again, twice at most. A test
# that started is never run twice, whatever it printed.
foreach(attempt RANGE 2)
    execute_process(COMMAND ${emulator} ${test_exe} --gtest_filter=${name}
        OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(out MATCHES "\\[==========\\]")
        break()
    endif()
    message(STATUS "${test_exe} did not start (${status}): ${err}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${out}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${err}")

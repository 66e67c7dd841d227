# Run at every build: writes the header with the project version and the git
# description of the source tree, touching it only when either changed, so an
# unchanged tree rebuilds nothing.
# In: SOURCE_DIR, OUTPUT, VERSION; GIT_DESCRIBE when the caller knows it (a
# release built from an exported tree has no .git).
if(NOT DEFINED GIT_DESCRIBE OR GIT_DESCRIBE STREQUAL "")
    set(GIT_DESCRIBE "")
    find_program(GIT git)
    if(GIT AND EXISTS "${SOURCE_DIR}/.git")
        execute_process(COMMAND "${GIT}" describe --always --dirty
            WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE GIT_DESCRIBE
            RESULT_VARIABLE git_result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT git_result EQUAL 0)
            set(GIT_DESCRIBE "")
        endif()
    endif()
endif()
set(text "// Made by cmake/version.cmake at build time.\n#pragma once\n#define TOLMEKO_VERSION \"${VERSION}\"\n#define TOLMEKO_GIT_DESCRIBE \"${GIT_DESCRIBE}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()

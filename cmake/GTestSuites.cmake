# Run by ctest (listed in TEST_INCLUDE_FILES by qd_add_test): registers one ctest test per
# GoogleTest suite of a test program, `<program>/<Suite>` running `--gtest_filter=<Suite>.*`.
#
# One process per suite rather than per case: a suite's SetUpTestSuite starts its servers (the
# application server with its demo store, the SMTP server) once for all its cases, which is what
# the suites are written for; a process per case paid that start for every case.
#
# Inputs: QD_EXE (the program), QD_NAME (its target name), QD_TIMEOUT (seconds per suite),
# QD_LIST (where the suite list of the last discovery is kept).

if(NOT EXISTS "${QD_EXE}")
    add_test("${QD_NAME}_NOT_BUILT" "${QD_NAME}_NOT_BUILT")
    return()
endif()

if(NOT EXISTS "${QD_LIST}" OR "${QD_EXE}" IS_NEWER_THAN "${QD_LIST}")
    # ctest runs this without CMAKE_COMMAND: the environment is set here.
    set(ENV{QT_QPA_PLATFORM} offscreen)
    execute_process(
        COMMAND "${QD_EXE}" --gtest_list_tests
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE listing_error
        RESULT_VARIABLE rc
        TIMEOUT 120)
    if(NOT rc EQUAL 0)
        message(WARNING "${QD_NAME}: listing its tests failed (${rc}): ${listing_error}")
        add_test("${QD_NAME}_LIST_FAILED" "${QD_EXE}" --gtest_list_tests)
        return()
    endif()
    set(suites "")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
        # A suite line starts in the first column and ends in a dot (a typed or parameterised
        # suite may carry a comment after it); case lines are indented.
        if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
            list(APPEND suites "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    file(WRITE "${QD_LIST}" "${suites}")
else()
    file(READ "${QD_LIST}" suites)
endif()

foreach(suite IN LISTS suites)
    set(name "${QD_NAME}/${suite}")
    add_test("${name}" "${QD_EXE}" "--gtest_filter=${suite}.*")
    set_tests_properties("${name}" PROPERTIES
        TIMEOUT ${QD_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endforeach()

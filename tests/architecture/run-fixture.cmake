# Runs scripts/check-layers.cmake on one miniature source tree of fixtures/ and compares its
# verdict with the tree's expected.txt: one regular expression per violation the check must
# report (none: the tree must pass). The count must match too, so that a fixture cannot pass on
# a violation other than the one it was written for.
#
# Run: cmake -DCHECK=<check-layers.cmake> -DFIXTURE=<fixture folder> [-DQT_INCLUDE_DIR=<dir>]
#            -P run-fixture.cmake

cmake_minimum_required(VERSION 3.25)

set(args -DSOURCE_DIR=${FIXTURE})
if(EXISTS "${FIXTURE}/layer-links.txt")
    list(APPEND args -DLINKS_FILE=${FIXTURE}/layer-links.txt)
endif()
if(QT_INCLUDE_DIR)
    list(APPEND args -DQT_INCLUDE_DIR=${QT_INCLUDE_DIR})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${args} -P ${CHECK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")

file(STRINGS "${FIXTURE}/expected.txt" expected REGEX "^[^#]")
list(LENGTH expected want)
if(want EQUAL 0)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the clean tree ${FIXTURE} fails the check:\n${out}")
    endif()
    message(STATUS "${FIXTURE}: passes, as it should")
    return()
endif()

if(rc EQUAL 0)
    message(FATAL_ERROR "${FIXTURE} passes the check; expected ${want} violation(s):\n${out}")
endif()
if(NOT out MATCHES "Dependency rule broken [^\n]*, ([0-9]+) violation")
    message(FATAL_ERROR "${FIXTURE}: the check failed without a verdict:\n${out}")
endif()
set(got ${CMAKE_MATCH_1})
set(missing "")
foreach(pattern IN LISTS expected)
    if(NOT out MATCHES "${pattern}")
        string(APPEND missing "\n  ${pattern}")
    endif()
endforeach()
if(missing OR NOT got EQUAL want)
    message(FATAL_ERROR "${FIXTURE}: ${got} violation(s) reported, ${want} expected; "
                        "not reported:${missing}\nthe check said:\n${out}")
endif()
message(STATUS "${FIXTURE}: fails with the ${want} expected violation(s)")

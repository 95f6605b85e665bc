# qd_programs: the programs a user runs (server, client, updater) without the test suite, so that
# a first start does not wait for every test program to build. Included after every folder has
# declared its targets; a program whose folder does not build it yet is left out.
add_custom_target(qd_programs)
foreach(_program IN ITEMS qd_appserver Lumbrel KVDUpgrade)
    if(TARGET ${_program})
        add_dependencies(qd_programs ${_program})
    endif()
endforeach()

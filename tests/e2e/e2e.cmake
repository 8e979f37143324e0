# End-to-end tests of trivalen.exe: window-less runs checked on disk and in the prefix's registry, and
# restarts of the prefix that carry out what was registered.
trivalen_add_test(e2e_cli SOURCES e2e/CliTest.cpp LOCKS pending)
# /processlist over pending lists written as the system writes them, and two runs at once.
trivalen_add_test(e2e_pending SOURCES e2e/PendingListTest.cpp LOCKS pending PROPERTIES TIMEOUT 600)

add_executable(wininit_writer e2e/wininit_writer.cpp)
target_link_libraries(wininit_writer PRIVATE engine)
add_dependencies(test_helpers wininit_writer)

# A restart ends every Wine process of the prefix, so nothing else may run meanwhile. The reboot scenario
# needs a display (Wine ends only programs with windows); without one it reports itself skipped.
foreach(scenario held pending reboot wininit)
    add_test(NAME e2e_restart_${scenario}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/restart.sh ${TRIVALEN_WINE_RUN} ${CMAKE_BINARY_DIR} ${scenario})
    set_tests_properties(e2e_restart_${scenario} PROPERTIES
                         RUN_SERIAL TRUE TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()

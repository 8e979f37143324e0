# End-to-end tests of trivalen.exe: window-less runs checked on disk and in the prefix's registry, and
# restarts of the prefix that carry out what was registered.
# Each runs against both executables: TRIVALEN_EXE names the one under test.
trivalen_add_test(e2e_cli SOURCES e2e/CliTest.cpp e2e/CliTargetTest.cpp e2e/ReportTest.cpp e2e/Wow64Test.cpp
                  LOCKS pending)
add_test(NAME e2e_cli64 COMMAND e2e_cli)
set_tests_properties(e2e_cli64 PROPERTIES RESOURCE_LOCK pending ENVIRONMENT TRIVALEN_EXE=trivalen64.exe)
# /processlist over pending lists written as the system writes them, and two runs at once.
trivalen_add_test(e2e_pending SOURCES e2e/PendingListTest.cpp LOCKS pending PROPERTIES TIMEOUT 600)
add_test(NAME e2e_pending64 COMMAND e2e_pending)
set_tests_properties(e2e_pending64 PROPERTIES RESOURCE_LOCK pending TIMEOUT 600 ENVIRONMENT TRIVALEN_EXE=trivalen64.exe)

# Names outside every legacy code page and paths past MAX_PATH, under a Chinese and an English locale.
trivalen_add_test(e2e_names SOURCES e2e/NamesTest.cpp LOCKS pending)
add_test(NAME e2e_names_en COMMAND e2e_names)
set_tests_properties(e2e_names_en PROPERTIES RESOURCE_LOCK pending ENVIRONMENT TRIVALEN_LC_ALL=C.UTF-8)
add_test(NAME e2e_names64 COMMAND e2e_names)
set_tests_properties(e2e_names64 PROPERTIES RESOURCE_LOCK pending ENVIRONMENT TRIVALEN_EXE=trivalen64.exe)

add_executable(wininit_writer e2e/wininit_writer.cpp)
target_link_libraries(wininit_writer PRIVATE engine)
add_dependencies(test_helpers wininit_writer)

# A restart ends every Wine process of the prefix, so nothing else may run meanwhile. The reboot scenario
# needs a display (Wine ends only programs with windows); without one it reports itself skipped.
# The WININIT.INI scenario is written by a helper of the 9x line, not by either executable.
foreach(run held pending reboot wininit system names held:64 pending:64 reboot:64 system:64 names:64)
    string(REPLACE ":" ";" parts ${run})
    list(GET parts 0 scenario)
    if(run MATCHES ":64$")
        set(name e2e_restart_${scenario}64)
        set(exe trivalen64.exe)
    else()
        set(name e2e_restart_${scenario})
        set(exe trivalen.exe)
    endif()
    add_test(NAME ${name}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/restart.sh ${TRIVALEN_WINE_RUN} ${CMAKE_BINARY_DIR} ${scenario} ${exe})
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
add_test(NAME e2e_restart_pending_syscp
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/restart.sh ${TRIVALEN_WINE_RUN} ${CMAKE_BINARY_DIR} pending
                 tests/bin/trivalen_syscp.exe)
set_tests_properties(e2e_restart_pending_syscp PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
add_test(NAME e2e_restart_names_en
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/restart.sh ${TRIVALEN_WINE_RUN} ${CMAKE_BINARY_DIR} names trivalen.exe)
set_tests_properties(e2e_restart_names_en PROPERTIES RUN_SERIAL TRUE TIMEOUT 300 ENVIRONMENT TRIVALEN_LC_ALL=C.UTF-8)

# The same program with the manifest that lacks activeCodePage, as Windows before 10 version 1903 runs it: the
# tests show what it does with names outside the system's code page.
add_executable(trivalen_syscp WIN32 ${CMAKE_SOURCE_DIR}/app/MainApp.cpp ${CMAKE_SOURCE_DIR}/app/AppCommandLineInfo.cpp
               ${CMAKE_SOURCE_DIR}/res/trivalen.rc)
target_compile_definitions(trivalen_syscp PRIVATE TRIVALEN_SYSTEM_CODE_PAGE)
target_include_directories(trivalen_syscp PRIVATE ${CMAKE_BINARY_DIR})
target_link_libraries(trivalen_syscp PRIVATE framework_entry ui engine)
add_dependencies(test_helpers trivalen_syscp)

# End-to-end tests of trivalen.exe: window-less runs checked on disk and in the prefix's registry, and
# restarts of the prefix that carry out what was registered.
# Each runs against both executables: TRIVALEN_EXE names the one under test.
# "memory" (see the process tests): the command lines of 32 767 characters are server writes past 64 KiB.
trivalen_add_test(app_cli SOURCES app/CliTest.cpp app/CliTargetTest.cpp app/ReportTest.cpp app/Wow64Test.cpp
                  LOCKS "pending;memory")
add_test(NAME app_cli64 COMMAND app_cli)
set_tests_properties(app_cli64 PROPERTIES RESOURCE_LOCK "pending;memory" ENVIRONMENT TRIVALEN_EXE=trivalen64.exe)
# /processlist over pending lists written as the system writes them, and two runs at once.
trivalen_add_test(app_pending SOURCES app/PendingListTest.cpp LOCKS pending PROPERTIES TIMEOUT 600)
add_test(NAME app_pending64 COMMAND app_pending)
set_tests_properties(app_pending64 PROPERTIES RESOURCE_LOCK pending TIMEOUT 600 ENVIRONMENT TRIVALEN_EXE=trivalen64.exe)

# Names outside every legacy code page and paths past MAX_PATH, under a Chinese and an English locale.
trivalen_add_test(app_names SOURCES app/NamesTest.cpp LOCKS pending)
add_test(NAME app_names_en COMMAND app_names)
set_tests_properties(app_names_en PROPERTIES RESOURCE_LOCK pending ENVIRONMENT TRIVALEN_LC_ALL=C.UTF-8)
add_test(NAME app_names64 COMMAND app_names)
set_tests_properties(app_names64 PROPERTIES RESOURCE_LOCK pending ENVIRONMENT TRIVALEN_EXE=trivalen64.exe)

add_executable(wininit_writer app/wininit_writer.cpp)
target_link_libraries(wininit_writer PRIVATE engine)
add_dependencies(test_helpers wininit_writer)

# A restart ends every Wine process of the prefix, so nothing else may run meanwhile. The reboot scenario
# needs a display (Wine ends only programs with windows); without one it reports itself skipped.
# The WININIT.INI scenario is written by a helper of the 9x line, not by either executable.
foreach(run held pending reboot wininit system names held:64 pending:64 reboot:64 system:64 names:64)
    string(REPLACE ":" ";" parts ${run})
    list(GET parts 0 scenario)
    if(run MATCHES ":64$")
        set(name app_restart_${scenario}64)
        set(exe trivalen64.exe)
    else()
        set(name app_restart_${scenario})
        set(exe trivalen.exe)
    endif()
    add_test(NAME ${name}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/restart.sh ${TRIVALEN_WINE_RUN} ${CMAKE_BINARY_DIR} ${scenario} ${exe})
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
add_test(NAME app_restart_pending_syscp
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/restart.sh ${TRIVALEN_WINE_RUN} ${CMAKE_BINARY_DIR} pending
                 tests/bin/trivalen_syscp.exe)
set_tests_properties(app_restart_pending_syscp PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
add_test(NAME app_restart_names_en
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/app/restart.sh ${TRIVALEN_WINE_RUN} ${CMAKE_BINARY_DIR} names trivalen.exe)
set_tests_properties(app_restart_names_en PROPERTIES RUN_SERIAL TRUE TIMEOUT 300 ENVIRONMENT TRIVALEN_LC_ALL=C.UTF-8)

# The same program with the manifest that lacks activeCodePage, as Windows before 10 version 1903 runs it: the
# tests show what it does with names outside the system's code page.
add_executable(trivalen_syscp WIN32 ${CMAKE_SOURCE_DIR}/app/MainApp.cpp ${CMAKE_SOURCE_DIR}/app/AppCommandLineInfo.cpp
               ${CMAKE_SOURCE_DIR}/res/trivalen.rc)
target_compile_definitions(trivalen_syscp PRIVATE TRIVALEN_SYSTEM_CODE_PAGE)
target_include_directories(trivalen_syscp PRIVATE ${CMAKE_BINARY_DIR})
target_link_libraries(trivalen_syscp PRIVATE framework_entry ui engine)
add_dependencies(test_helpers trivalen_syscp)

# Unit tests of the engine and the command line on real files and the prefix's real registry.
# Tests that touch the system's pending list take the lock "pending"; WININIT.INI is "wininit".
set(TRIVALEN_PLATFORM_TESTS unit/SystemInfoTest.cpp unit/PathRulesTest.cpp unit/FileIdentityTest.cpp
    unit/StringsTest.cpp unit/AppTest.cpp unit/PathTest.cpp unit/LongPathTest.cpp unit/CommandLineTest.cpp
    unit/FileVersionInfoTest.cpp unit/WindowTest.cpp ${CMAKE_SOURCE_DIR}/app/AppCommandLineInfo.cpp)
trivalen_add_test(unit_platform SOURCES ${TRIVALEN_PLATFORM_TESTS})
# The same under code page 936, as Windows before 10 version 1903 runs the program on a Chinese system (a manifest
# without activeCodePage): the double-byte characters whose trail byte is a backslash's.
trivalen_add_test(unit_platform_936 SOURCES ${TRIVALEN_PLATFORM_TESTS}
                  PROPERTIES ENVIRONMENT TRIVALEN_LC_ALL=zh_CN.UTF-8)
target_compile_definitions(unit_platform_936 PRIVATE TRIVALEN_SYSTEM_CODE_PAGE)
target_include_directories(unit_platform_936 PRIVATE ${CMAKE_BINARY_DIR})
trivalen_add_test(unit_entry SOURCES unit/FileEntryTest.cpp unit/BatchRunTest.cpp LOCKS pending)
# "memory": see the process tests.
trivalen_add_test(unit_pending SOURCES unit/PendingRegistryTest.cpp unit/PendingBatchTest.cpp LOCKS "pending;memory")
# Its main registers its name in the prefix as a Windows 98 program and starts itself again on the 9x line.
trivalen_add_test(unit_win98 OWN_MAIN SOURCES unit/WininitStoreTest.cpp LOCKS "pending;wininit")

# Unit tests of the engine and the command line on real files and the prefix's real registry.
# Tests that touch the system's pending list take the lock "pending"; WININIT.INI is "wininit".
trivalen_add_test(unit_platform
    SOURCES unit/PlatformTest.cpp unit/PathTest.cpp unit/CommandLineTest.cpp unit/FileVersionInfoTest.cpp unit/WindowTest.cpp
            ${CMAKE_SOURCE_DIR}/app/AppCommandLineInfo.cpp)
trivalen_add_test(unit_entry SOURCES unit/FileEntryTest.cpp unit/BatchRunTest.cpp LOCKS pending)
# "memory": see the process tests.
trivalen_add_test(unit_pending SOURCES unit/PendingRegistryTest.cpp unit/PendingBatchTest.cpp LOCKS "pending;memory")
# Its main registers its name in the prefix as a Windows 98 program and starts itself again on the 9x line.
trivalen_add_test(unit_win98 OWN_MAIN SOURCES unit/WininitStoreTest.cpp LOCKS "pending;wininit")

# Unit tests of the engine on real files and the prefix's real registry.
# Tests that touch the system's pending list take the lock "pending"; WININIT.INI is "wininit".
trivalen_add_test_936(engine_queries engine/SystemInfoTest.cpp engine/PathRulesTest.cpp engine/FileIdentityTest.cpp
                      engine/FileVersionInfoTest.cpp)
trivalen_add_test(engine_entry SOURCES engine/FileEntryTest.cpp engine/BatchRunTest.cpp LOCKS pending)
# "memory": see the process tests.
trivalen_add_test(engine_pending SOURCES engine/PendingRegistryTest.cpp engine/PendingBatchTest.cpp
                  LOCKS "pending;memory")
# Its main registers its name in the prefix as a Windows 98 program and starts itself again on the 9x line.
trivalen_add_test(engine_win98 OWN_MAIN SOURCES engine/WininitStoreTest.cpp LOCKS "pending;wininit")

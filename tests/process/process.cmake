# The process dialog on real helper processes (tests/helpers/process) that load a test DLL. Each program is a
# ctest test of its own, so that the ones that sit out the dialog's 5-second waits run beside the others.
add_subdirectory(helpers/process)

add_library(process_fixture STATIC process/ProcessFixture.cpp)
target_link_libraries(process_fixture PUBLIC gui_main process psapi)

# "input": the focus test brings its dialog to the foreground. "memory": the dialog reads the module lists of every
# process of the prefix, and Wine stops a process for each read, which breaks off a large write of that process to
# the server and ends it; the tests whose other program writes a large pending list take it too.
trivalen_add_test(process_list OWN_MAIN SOURCES process/ProcessListTest.cpp LIBS process_fixture LOCKS "input;memory"
                  PROPERTIES TIMEOUT 300)
trivalen_add_test(process_end OWN_MAIN SOURCES process/ProcessEndTest.cpp LIBS process_fixture LOCKS memory
                  PROPERTIES TIMEOUT 300)
trivalen_add_test(process_force OWN_MAIN SOURCES process/ProcessForceTest.cpp LIBS process_fixture LOCKS memory
                  PROPERTIES TIMEOUT 300)
# The main dialog loads the system's pending list at start-up and writes its options when it goes.
trivalen_add_test(process_main OWN_MAIN SOURCES process/MainDlgProcessesTest.cpp LIBS process_fixture ui_maindlg_fixture
                  LOCKS "pending;settings" PROPERTIES TIMEOUT 300)
# Files and folders held open or as the current folder by helpers of both widths, and freeing a held file.
trivalen_add_test(process_use OWN_MAIN SOURCES process/ProcessUseTest.cpp LIBS process_fixture LOCKS memory
                  PROPERTIES TIMEOUT 300)
# Its main registers its name in the prefix as a Windows 98 program and starts itself again on the 9x line.
trivalen_add_test(process_win98 OWN_MAIN SOURCES process/Win98ProcessTest.cpp LIBS process_fixture PROPERTIES TIMEOUT 300)

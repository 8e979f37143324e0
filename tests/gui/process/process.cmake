# The process dialog on real helper processes (tests/helpers/process) that load a test DLL. Each program is a
# ctest test of its own, so that the ones that sit out the dialog's 5-second waits run beside the others.
add_subdirectory(helpers/process)

add_library(proc_fixture STATIC gui/process/ProcessFixture.cpp)
target_link_libraries(proc_fixture PUBLIC gui_main process psapi)

# "input": the focus test brings its dialog to the foreground. "memory": the dialog reads the module lists of every
# process of the prefix, and Wine stops a process for each read, which breaks off a large write of that process to
# the server and ends it; the tests whose other program writes a large pending list take it too.
trivalen_add_test(proc_list OWN_MAIN SOURCES gui/process/ProcessListTest.cpp LIBS proc_fixture LOCKS "input;memory"
                  PROPERTIES TIMEOUT 300)
trivalen_add_test(proc_end OWN_MAIN SOURCES gui/process/ProcessEndTest.cpp LIBS proc_fixture LOCKS memory
                  PROPERTIES TIMEOUT 300)
trivalen_add_test(proc_force OWN_MAIN SOURCES gui/process/ProcessForceTest.cpp LIBS proc_fixture LOCKS memory
                  PROPERTIES TIMEOUT 300)
# The main dialog loads the system's pending list at start-up and writes its options when it goes.
trivalen_add_test(proc_main OWN_MAIN SOURCES gui/process/MainDlgProcessesTest.cpp LIBS proc_fixture gui_maindlg_fixture
                  LOCKS "pending;settings" PROPERTIES TIMEOUT 300)
# Files and folders held open or as the current folder by helpers of both widths, and freeing a held file.
trivalen_add_test(proc_use OWN_MAIN SOURCES gui/process/ProcessUseTest.cpp LIBS proc_fixture LOCKS memory
                  PROPERTIES TIMEOUT 300)
# Its main registers its name in the prefix as a Windows 98 program and starts itself again on the 9x line.
trivalen_add_test(proc_win98 OWN_MAIN SOURCES gui/process/Win98ProcessTest.cpp LIBS proc_fixture PROPERTIES TIMEOUT 300)

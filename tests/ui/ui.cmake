# Tests of the main dialog, run for real on a UI thread of the test program and driven by messages and keys.
add_library(ui_maindlg_fixture STATIC ui/MainDlgFixture.cpp)
target_link_libraries(ui_maindlg_fixture PUBLIC guidriver ui shlwapi)

# Every dialog loads the system's pending list at start-up and writes the options when it goes. Tests that
# type keys or check the focus also take "input": typed keys go to whichever window of the prefix is in the
# foreground, and a dialog that loses the foreground loses its focus.
function(trivalen_gui_test name source)
    trivalen_add_test(${name} OWN_MAIN SOURCES ${source} LIBS gui_main ui_maindlg_fixture
                      LOCKS "pending;settings;${ARGN}" PROPERTIES TIMEOUT 300)
endfunction()

trivalen_gui_test(ui_startup ui/StartupTest.cpp memory)
# Again under code page 936, as Windows before 10 version 1903 runs the program (a manifest without
# activeCodePage): the pending pairs that the code page cannot spell.
trivalen_gui_test(ui_startup_936 ui/StartupTest.cpp memory)
target_compile_definitions(ui_startup_936 PRIVATE TRIVALEN_SYSTEM_CODE_PAGE)
target_include_directories(ui_startup_936 PRIVATE ${CMAKE_BINARY_DIR})
trivalen_gui_test(ui_list ui/ListTest.cpp input)
trivalen_gui_test(ui_apply ui/ApplyTest.cpp input)

# Tests of the main dialog, run for real on a UI thread of the test program and driven by messages and keys.
add_library(guidriver STATIC support/GuiDriver.cpp support/TextFit.cpp)
target_link_libraries(guidriver PUBLIC testsupport user32 gdi32 comctl32 ole32 shlwapi)

# The main of every GUI test program: the tests run in a second process whose windows close at once.
add_library(gui_main STATIC gui/GuiMain.cpp)
target_link_libraries(gui_main PUBLIC guidriver)

add_library(gui_maindlg_fixture STATIC gui/MainDlgFixture.cpp)
target_link_libraries(gui_maindlg_fixture PUBLIC guidriver ui shlwapi)

# Every dialog loads the system's pending list at start-up and writes the options when it goes. Tests that
# type keys or check the focus also take "input": typed keys go to whichever window of the prefix is in the
# foreground, and a dialog that loses the foreground loses its focus.
function(trivalen_gui_test name source)
    trivalen_add_test(${name} OWN_MAIN SOURCES ${source} LIBS gui_main gui_maindlg_fixture
                      LOCKS "pending;settings;${ARGN}" PROPERTIES TIMEOUT 300)
endfunction()

trivalen_gui_test(gui_startup gui/StartupTest.cpp memory)
# Again under code page 936, as Windows before 10 version 1903 runs the program (a manifest without
# activeCodePage): the pending pairs that the code page cannot spell.
trivalen_gui_test(gui_startup_936 gui/StartupTest.cpp memory)
target_compile_definitions(gui_startup_936 PRIVATE TRIVALEN_SYSTEM_CODE_PAGE)
target_include_directories(gui_startup_936 PRIVATE ${CMAKE_BINARY_DIR})
trivalen_gui_test(gui_list gui/ListTest.cpp input)
trivalen_gui_test(gui_apply gui/ApplyTest.cpp input)

# Answers Yes to the restart question of trivalen.exe itself. The restart ends every Wine process of the
# prefix that has a window and carries out WININIT.INI, so nothing else may run meanwhile.
trivalen_add_test(gui_restart SOURCES gui/RestartTest.cpp LIBS guidriver
                  LOCKS "pending;settings;wininit" PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)

trivalen_add_test(gui_exception OWN_MAIN SOURCES gui/ExceptionTest.cpp LIBS gui_main)

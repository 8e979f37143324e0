# Adding and editing entries in the real main dialog, with the system's choosers replaced at their seams
# except where a test drives the system's own dialog.
add_library(ui_add_support STATIC ui/add/AddSupport.cpp)
target_link_libraries(ui_add_support PUBLIC ui_maindlg_fixture shell32 comdlg32)

# The main dialog loads the system's pending list at start-up and writes the options when it goes.
trivalen_add_test(ui_add
    SOURCES ui/add/FileDialogTest.cpp ui/add/AddCommandsTest.cpp ui/add/EditDialogsTest.cpp
            ui/add/SystemDialogsTest.cpp
    LIBS ui_add_support comctl32
    LOCKS "pending;settings" PROPERTIES TIMEOUT 900)

# Its main registers its name in the prefix as a Windows 98 program and starts itself again on the 9x line,
# where the dialog reads WININIT.INI at start-up.
trivalen_add_test(ui_add_win98 OWN_MAIN
    SOURCES ui/add/Win98Test.cpp
    LIBS ui_add_support
    LOCKS "pending;settings;wininit" PROPERTIES TIMEOUT 300)

# Names outside every legacy code page through the window, under a Chinese and an English locale.
trivalen_add_test(ui_add_names SOURCES ui/add/NamesTest.cpp LIBS ui_add_support comctl32
                  LOCKS "pending;settings" PROPERTIES TIMEOUT 300)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_test(NAME ui_add_names_en COMMAND ui_add_names)
    set_tests_properties(ui_add_names_en PROPERTIES RESOURCE_LOCK "pending;settings" TIMEOUT 300
                         ENVIRONMENT TRIVALEN_LC_ALL=C.UTF-8)
endif()

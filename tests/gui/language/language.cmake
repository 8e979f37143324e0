# The program's two languages. The resource tests and the main window's main paths run under code page 1252,
# where the program is English, and again under 936, where it is Chinese. Each program knows the code page
# its run is for, so that a locale that did not take effect cannot pass for the other run.
foreach(codepage 1252 936)
    if(codepage STREQUAL 1252)
        set(locale C.UTF-8)
    else()
        set(locale zh_CN.UTF-8)
    endif()
    trivalen_add_test(gui_resources_${codepage} SOURCES gui/language/ResourcesTest.cpp LIBS framework comctl32 guidriver
                      PROPERTIES ENVIRONMENT TRIVALEN_LC_ALL=${locale})
    trivalen_add_test(gui_language_${codepage} OWN_MAIN SOURCES gui/language/LanguageTest.cpp
                      LIBS gui_main gui_maindlg_fixture LOCKS "pending;settings"
                      PROPERTIES TIMEOUT 300 ENVIRONMENT TRIVALEN_LC_ALL=${locale})
    target_compile_definitions(gui_resources_${codepage} PRIVATE TRIVALEN_TEST_CODEPAGE=${codepage})
    target_compile_definitions(gui_language_${codepage} PRIVATE TRIVALEN_TEST_CODEPAGE=${codepage})
endforeach()

# The program's two languages, which follow the user's interface language. The resource tests and the main
# window's main paths run under C.UTF-8, where the program is English, and under zh_CN.UTF-8, where it is Chinese;
# both with the program's UTF-8 code page, and the Chinese ones again under code page 936, as Windows before 10
# version 1903 runs them (a manifest without activeCodePage). Each program knows the language and the code page
# its run is for, so that a locale that did not take effect cannot pass for another run.
foreach(run en:C.UTF-8:0:65001 zh:zh_CN.UTF-8:1:65001 zh936:zh_CN.UTF-8:1:936)
    string(REPLACE ":" ";" parts ${run})
    list(GET parts 0 name)
    list(GET parts 1 locale)
    list(GET parts 2 chinese)
    list(GET parts 3 codepage)
    trivalen_add_test(ui_resources_${name} SOURCES ui/language/ResourcesTest.cpp LIBS framework comctl32 version guidriver
                      PROPERTIES ENVIRONMENT TRIVALEN_LC_ALL=${locale})
    trivalen_add_test(ui_language_${name} OWN_MAIN SOURCES ui/language/LanguageTest.cpp
                      LIBS gui_main ui_maindlg_fixture LOCKS "pending;settings"
                      PROPERTIES TIMEOUT 300 ENVIRONMENT TRIVALEN_LC_ALL=${locale})
    foreach(test ui_resources_${name} ui_language_${name})
        target_compile_definitions(${test} PRIVATE TRIVALEN_TEST_CHINESE=${chinese} TRIVALEN_TEST_CODEPAGE=${codepage})
        if(codepage EQUAL 936)
            target_compile_definitions(${test} PRIVATE TRIVALEN_SYSTEM_CODE_PAGE)
            target_include_directories(${test} PRIVATE ${CMAKE_BINARY_DIR})
        endif()
    endforeach()
endforeach()

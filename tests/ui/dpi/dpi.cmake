# The main window and the About box at 144 pixels per inch, in a Wine prefix of their own (at-dpi.sh), and the
# English dialogs' texts there as well. The 32-bit build only: both executables draw with the same code.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_executable(ui_dpi ui/dpi/DpiTest.cpp ${CMAKE_SOURCE_DIR}/res/trivalen.rc)
    target_link_libraries(ui_dpi PRIVATE gui_main ui_maindlg_fixture testsupport ui)
    add_dependencies(ui_dpi test_helpers trivalen)
    set(TRIVALEN_AT_DPI bash ${CMAKE_CURRENT_LIST_DIR}/at-dpi.sh ${TRIVALEN_WINE_RUN} ${CMAKE_BINARY_DIR} 144)
    add_test(NAME ui_dpi COMMAND ${TRIVALEN_AT_DPI} $<TARGET_FILE:ui_dpi>)
    add_test(NAME ui_resources_144dpi COMMAND ${TRIVALEN_AT_DPI} $<TARGET_FILE:ui_resources_en>
                                               --gtest_filter=ResourcesTest.EnglishDialogsAreWideEnoughForTheirTexts)
    set_tests_properties(ui_dpi ui_resources_144dpi PROPERTIES RESOURCE_LOCK dpi TIMEOUT 300)
    set_tests_properties(ui_resources_144dpi PROPERTIES ENVIRONMENT TRIVALEN_LC_ALL=C.UTF-8)
endif()

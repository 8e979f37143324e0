# Link label and About box. The label's tests change HKEY_CLASSES_ROOT\.htm (lock "classes") and put a
# fixture in place of C:\windows\winhlp32.exe (lock "winhlp32"); the About tests start trivalen.exe, whose
# main dialog asks about the system's pending operations when there are any (lock "pending").
set(TRIVALEN_LINK_DIR ${CMAKE_CURRENT_LIST_DIR})

# Stands in for the program registered for .htm files.
add_executable(link_helper ${TRIVALEN_LINK_DIR}/link_helper.cpp)
# Carries the hand cursor 106 that the label copies from the system help program.
add_executable(link_winhlp32 WIN32 ${TRIVALEN_LINK_DIR}/winhlp32_fixture.c ${TRIVALEN_LINK_DIR}/winhlp32_fixture.rc)

# Programs that show nothing but the About box, each with a version resource of its own in place of the
# program's (or none), since the box reads the file of the running program.
function(trivalen_about_fixture name)
    cmake_parse_arguments(V "" "MS;LS;FLAGS;MASK" "" ${ARGN})
    set(sources ${TRIVALEN_LINK_DIR}/AboutFixture.cpp ${CMAKE_SOURCE_DIR}/res/trivalen.rc)
    if(DEFINED V_MS)
        list(APPEND sources ${CMAKE_SOURCE_DIR}/tests/helpers/version.rc)
    endif()
    add_executable(${name} WIN32 ${sources})
    target_compile_definitions(${name} PRIVATE TRIVALEN_NO_VERSION)
    if(DEFINED V_MS)
        target_compile_definitions(${name} PRIVATE FIXTURE_MS=${V_MS} FIXTURE_LS=${V_LS}
                                   FIXTURE_FLAGS=${V_FLAGS} FIXTURE_MASK=${V_MASK})
    endif()
    target_link_libraries(${name} PRIVATE framework_entry ui engine)
    set(TRIVALEN_ABOUT_FIXTURES ${TRIVALEN_ABOUT_FIXTURES} ${name} PARENT_SCOPE)
endfunction()

trivalen_about_fixture(about_1_5_0_0 MS 1,5 LS 0,0 FLAGS 0 MASK 0x3F)
trivalen_about_fixture(about_10_12_3_4_beta MS 10,12 LS 3,4 FLAGS VS_FF_PRERELEASE MASK 0x3F)
trivalen_about_fixture(about_beta_masked_out MS 3,0 LS 0,0 FLAGS VS_FF_PRERELEASE MASK 0)
trivalen_about_fixture(about_no_version)

trivalen_add_test(ui_link
    SOURCES ${TRIVALEN_LINK_DIR}/LinkStaticTest.cpp ${TRIVALEN_LINK_DIR}/LinkTestDlg.rc
    LIBS ui
    LOCKS "classes;winhlp32")
add_dependencies(ui_link link_helper link_winhlp32)

trivalen_add_test(ui_about
    SOURCES ${TRIVALEN_LINK_DIR}/AboutDlgTest.cpp
    LIBS ui
    LOCKS pending)
add_dependencies(ui_about ${TRIVALEN_ABOUT_FIXTURES})

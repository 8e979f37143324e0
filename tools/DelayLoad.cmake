# The window and shell libraries are delay-loaded: a window-less run never calls them, so it never loads them
# (nor what they load in turn). So is ADVAPI32, which a run that only reads the registry (through ntdll) or does
# not touch it never loads. trivalen_delay_load(<dll>...) defines for each DLL a target delay_<dll> to link in
# place of <dll>: a delay-load import library made with dlltool from the functions that the allow-lists of
# tools/imports name for that DLL, followed by the DLL's ordinary import library for whatever else a test calls.
# mingw's delay-load helper (in its runtime library) imports only LoadLibraryA, GetProcAddress, FreeLibrary,
# LocalAlloc, LocalFree, GetLastError and RaiseException, all present on Windows 95.
set(TRIVALEN_ALLOW_LISTS ${CMAKE_SOURCE_DIR}/tools/imports/allowed.txt)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND TRIVALEN_ALLOW_LISTS ${CMAKE_SOURCE_DIR}/tools/imports/allowed64.txt)
    set(delay_machine i386:x86-64)
else()
    set(delay_machine i386)
endif()

# The 32-bit linker drops the call stub of an import-library member when the code reaches the function only
# through its __imp_ pointer, as a dllimport declaration makes it do; a delay-load library's pointer starts out
# at that stub, which then is no longer there. Declared without dllimport, the calls go through the stub itself.
add_compile_definitions(_USER32_ _GDI32_ _COMCTL32_ _COMDLG32_ _SHELL32_ _SHLWAPI_ _OLE32_ _ADVAPI32_)

function(trivalen_delay_load)
    set(outputs)
    foreach(dll IN LISTS ARGN)
        find_library(TRIVALEN_IMPLIB_${dll} ${dll} REQUIRED)
        set(out ${CMAKE_BINARY_DIR}/delayload/lib${dll}_delay.a)
        add_custom_command(OUTPUT ${out}
            COMMAND bash ${CMAKE_SOURCE_DIR}/tools/delaylib.sh ${CMAKE_NM} ${CMAKE_DLLTOOL} ${delay_machine}
                    ${TRIVALEN_IMPLIB_${dll}} ${dll}.dll ${out} ${TRIVALEN_ALLOW_LISTS}
            DEPENDS ${CMAKE_SOURCE_DIR}/tools/delaylib.sh ${TRIVALEN_ALLOW_LISTS}
            COMMENT "Delay-load library of ${dll}.dll"
            VERBATIM)
        list(APPEND outputs ${out})
        add_library(delay_${dll} INTERFACE)
        target_link_libraries(delay_${dll} INTERFACE ${out} ${dll})
    endforeach()
    add_custom_target(delay_libraries DEPENDS ${outputs})
    foreach(dll IN LISTS ARGN)
        add_dependencies(delay_${dll} delay_libraries)
    endforeach()
endfunction()

#pragma once

#include <windows.h>

// Keeps psapi.dll loaded while any instance lives; the library and its entry points are shared program-wide.
class CPsapi
{
public:
    CPsapi();
    ~CPsapi();
    CPsapi(const CPsapi&) = delete;
    CPsapi& operator=(const CPsapi&) = delete;

    static BOOL IsLoaded();

    typedef BOOL(WINAPI* PFN_ENUM_PROCESSES)(DWORD* pIds, DWORD cb, DWORD* pcbNeeded);
    typedef BOOL(WINAPI* PFN_ENUM_PROCESS_MODULES)(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded);
    typedef DWORD(WINAPI* PFN_GET_MODULE_FILE_NAME_EX)(HANDLE hProcess, HMODULE hModule, LPSTR pszPath, DWORD nSize);

    static PFN_ENUM_PROCESSES s_pfnEnumProcesses;
    static PFN_ENUM_PROCESS_MODULES s_pfnEnumProcessModules;
    static PFN_GET_MODULE_FILE_NAME_EX s_pfnGetModuleFileNameEx;

    // The modules of a process of either width where the system can list them (a 64-bit caller on Vista and
    // later: EnumProcessModulesEx), else EnumProcessModules.
    static BOOL EnumAllProcessModules(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded);

    // Loads this file instead of the system's library; the missing-library case cannot be had otherwise.
    static void SetLibraryPathForTest(const char* pszPath);

private:
    static void Load();

    typedef BOOL(WINAPI* PFN_ENUM_PROCESS_MODULES_EX)(HANDLE hProcess, HMODULE* phModules, DWORD cb,
                                                      DWORD* pcbNeeded, DWORD dwFilterFlag);
    static PFN_ENUM_PROCESS_MODULES_EX s_pfnEnumProcessModulesEx;
    static HMODULE s_hLibrary;
    static LONG s_nUsers;
};

#pragma once

#include "framework/Handle.h"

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

    // The library's calls; only while IsLoaded.
    static BOOL EnumProcesses(DWORD* pIds, DWORD cb, DWORD* pcbNeeded);
    static DWORD GetModuleFileNameEx(HANDLE hProcess, HMODULE hModule, LPSTR pszPath, DWORD nSize);
    // The modules of a process of either width where the system can list them (a 64-bit caller on Vista and
    // later: EnumProcessModulesEx), else EnumProcessModules.
    static BOOL EnumAllProcessModules(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded);

private:
    CSharedLibraryUse m_use;
};

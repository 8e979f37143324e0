#pragma once

#include "framework/Handle.h"

#include <windows.h>

#include <string>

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
    // The module's whole path as the system spells it, of any length; FALSE when it cannot be had.
    static BOOL GetModuleFileNameEx(HANDLE hProcess, HMODULE hModule, std::wstring& path);
    // The modules of a process of either width where the system can list them (a 64-bit caller on Vista and
    // later: EnumProcessModulesEx), else EnumProcessModules.
    static BOOL EnumAllProcessModules(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded);

private:
    CSharedLibraryUse m_use;
};

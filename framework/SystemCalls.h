#pragma once

#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

// The system calls that a test may replace, each only for a case that the platform the tests run on (Wine, as
// root) cannot give. The program makes these calls through SystemCalls() alone; a test replaces one for a scope
// (tests/support), after which the real call is back.
struct CSystemCalls
{
    // Only Windows 9x/Me answers ERROR_CALL_NOT_IMPLEMENTED to a delayed move, and as root Wine never refuses
    // to register one. Wine also answers a rename that changes only the letter case with success and keeps the
    // old case on disk, so that only here can a test see the rename reach the system. The real call is the wide
    // layer's (framework/LongPath.h), which takes any name and length.
    BOOL(WINAPI* pfnMoveFileEx)(LPCSTR pszSource, LPCSTR pszTarget, DWORD dwFlags);
    // Wine's sfc.dll protects no file. The real call is the protection service's own, found when sfc.dll loads;
    // null while it is not loaded, and then no file counts as protected.
    BOOL(WINAPI* pfnSfcIsFileProtected)(HANDLE hRpc, LPCWSTR pszPath);
    // As root, Wine never refuses to end a process.
    BOOL(WINAPI* pfnTerminateProcess)(HANDLE hProcess, UINT uExitCode);
    // For psapi.dll only: the system folder always holds it, so its absence cannot be had otherwise.
    HMODULE(WINAPI* pfnLoadLibrary)(LPCSTR pszPath);
    // The settings the program hands to the system's choosers cannot be read back from Wine's dialogs, and the
    // answers that the add commands must survive (names in every form the open dialog writes, an item that is no
    // file-system folder, which Wine's browser never offers) cannot be made on demand.
    BOOL(WINAPI* pfnGetOpenFileName)(OPENFILENAMEA* pOfn);
    LPITEMIDLIST(WINAPI* pfnBrowseForFolder)(BROWSEINFOA* pInfo);
    // As root, Wine opens every process with whatever rights are asked.
    HANDLE(WINAPI* pfnOpenProcess)(DWORD dwAccess, BOOL bInheritHandle, DWORD dwProcessId);
    // Kernel32's since Vista, looked up at run time (null before). Wine always has it, and none of its handles
    // keeps the call waiting: the older systems' way and a name that never comes cannot be had otherwise.
    DWORD(WINAPI* pfnGetFinalPathNameByHandle)(HANDLE hFile, LPWSTR pszPath, DWORD cchPath, DWORD dwFlags);
    // As root, Wine never refuses to write a value of the Session Manager key, so a pending list that cannot be
    // backed up or written back cannot be had otherwise. Null until the first registry write looks it up (and
    // null after it where the system lacks it): the program must load on Windows 9x/Me whatever its ADVAPI32
    // exports, and a run loads ADVAPI32 only once it writes.
    LONG(WINAPI* pfnRegSetValueExW)(HKEY hKey, LPCWSTR pszName, DWORD dwReserved, DWORD dwType, const BYTE* pData,
                                    DWORD cbData);
};

CSystemCalls& SystemCalls();

// The platform is of the NT line, where the wide calls work (on 9x/Me most are stubs).
BOOL IsNtPlatform();

// An entry point of a library looked up by name, as the type it is called through; null when the library or the
// entry point is missing.
template <typename T> T GetProc(HMODULE hModule, const char* pszName)
{
    return hModule ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName))) : nullptr;
}

// An entry point of a system library that the process has already loaded (kernel32, ntdll), looked up by name so
// that nothing newer than the oldest system is imported; null where the system lacks it.
template <typename T> T GetSystemProc(const char* pszModule, const char* pszName)
{
    return GetProc<T>(GetModuleHandleA(pszModule), pszName);
}

/*
 * Tells the NT line from Windows 9x/Me and holds the one table of replaceable system calls.
 */
#include "framework/SystemCalls.h"

#include "framework/LongPath.h"

BOOL IsNtPlatform()
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

CSystemCalls& SystemCalls()
{
    // The values follow the struct's field order; the two nulls are pfnSfcIsFileProtected and
    // pfnRegSetValueExW.
    static CSystemCalls calls = {
        LongMoveFileEx,
        nullptr,
        TerminateProcess,
        LoadLibraryA,
        GetOpenFileNameA,
        SHBrowseForFolderA,
        OpenProcess,
        GetSystemProc<decltype(CSystemCalls::pfnGetFinalPathNameByHandle)>("kernel32.dll", "GetFinalPathNameByHandleW"),
        nullptr,
    };
    return calls;
}

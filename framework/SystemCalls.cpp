#include "framework/SystemCalls.h"

CSystemCalls& SystemCalls()
{
    static CSystemCalls calls = {
        MoveFileExA,
        nullptr,
        TerminateProcess,
        LoadLibraryA,
        GetOpenFileNameA,
        SHBrowseForFolderA,
        OpenProcess,
        GetSystemProc<decltype(CSystemCalls::pfnGetFinalPathNameByHandle)>("kernel32.dll", "GetFinalPathNameByHandleW"),
        GetSystemProc<decltype(CSystemCalls::pfnRegSetValueExW)>("advapi32.dll", "RegSetValueExW"),
    };
    return calls;
}

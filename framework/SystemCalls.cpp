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
    };
    return calls;
}

#include "framework/SystemCalls.h"

#include "framework/LongPath.h"

CSystemCalls& SystemCalls()
{
    static CSystemCalls calls = {
        LongMoveFileEx,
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

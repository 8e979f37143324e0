#include "framework/SystemCalls.h"

CSystemCalls& SystemCalls()
{
    static CSystemCalls calls = {MoveFileExA,  nullptr, TerminateProcess, LoadLibraryA, GetOpenFileNameA,
                                 SHBrowseForFolderA};
    return calls;
}

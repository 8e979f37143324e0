#pragma once

// The major version of the common controls that the process has loaded: 6 where its manifest asked for them and the
// system gave them, else 5. The benchmarks print it, so that a floor and the program are seen to draw with the same.
#include <windows.h>
#include <shlwapi.h>

inline DWORD LoadedCommonControlsMajor()
{
    HMODULE hComctl = GetModuleHandleA("comctl32.dll");
    DLLGETVERSIONPROC pfnGetVersion =
        hComctl ? reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(hComctl, "DllGetVersion")))
                : nullptr;
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof(info);
    return pfnGetVersion != nullptr && SUCCEEDED(pfnGetVersion(&info)) ? info.dwMajorVersion : 0;
}

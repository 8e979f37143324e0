#pragma once

// The major version of the common controls that the process has loaded, so that a floor and the program are seen to
// draw with the same: where the manifest got them from the system's side-by-side assembly, the version in that
// assembly's folder name (Wine's library reports 5 in either case), else what the library reports.
#include <windows.h>
#include <shlwapi.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

inline DWORD LoadedCommonControlsMajor()
{
    HMODULE hComctl = GetModuleHandleA("comctl32.dll");
    char szPath[MAX_PATH] = "";
    if (hComctl == nullptr || GetModuleFileNameA(hComctl, szPath, MAX_PATH) == 0)
        return 0;
    for (char* p = szPath; *p != '\0'; ++p)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    const char kAssembly[] = "common-controls_6595b64144ccf1df_";
    if (const char* pVersion = strstr(szPath, kAssembly))
        return static_cast<DWORD>(atoi(pVersion + sizeof(kAssembly) - 1));
    DLLGETVERSIONPROC pfnGetVersion =
        reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(hComctl, "DllGetVersion")));
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof(info);
    return pfnGetVersion != nullptr && SUCCEEDED(pfnGetVersion(&info)) ? info.dwMajorVersion : 0;
}

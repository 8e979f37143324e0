#pragma once

// The ready marker of the process helpers: "<process id> <base>", the base address of the executable as the
// process list shows it ("0x%08I64X"), written under another name first so that it is whole once seen.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

inline bool WriteMarker(const char* pszMarker)
{
    char szText[64];
    snprintf(szText, sizeof(szText), "%lu 0x%08llX", GetCurrentProcessId(),
             static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(GetModuleHandleA(nullptr))));
    std::string partial = std::string(pszMarker) + ".partial";
    HANDLE hFile = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    DWORD dwWritten = 0;
    ::WriteFile(hFile, szText, static_cast<DWORD>(strlen(szText)), &dwWritten, nullptr);
    CloseHandle(hFile);
    return MoveFileExA(partial.c_str(), pszMarker, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

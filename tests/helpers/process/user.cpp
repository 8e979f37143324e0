// Uses files and folders the ways the process dialog tells apart, and keeps running.
// Usage: proc_user <ready marker> <lifetime in seconds> <use>... [then <go file> <new file>]
//   open <file>     holds the file open for reading and writing, without sharing
//   folder <folder> holds a handle of the folder itself
//   cd <folder>     makes the folder the current folder
// With "then", once <go file> appears: opens <new file> for writing and writes through the handle of the first
// "open", as a program does that does not know its file was freed. The exit code says what that write did:
// 10 it failed, 11 it went somewhere, 12 the new file could not be opened; the helper ends then.
// The marker (Marker.h) appears once every use is in place.
#include "Marker.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    DWORD dwLifetimeMs = static_cast<DWORD>(atoi(argv[2])) * 1000;
    HANDLE hFirstOpen = INVALID_HANDLE_VALUE;
    int i = 3;
    for (; i + 1 < argc && strcmp(argv[i], "then") != 0; i += 2)
    {
        const char* pszUse = argv[i];
        const char* pszPath = argv[i + 1];
        if (strcmp(pszUse, "cd") == 0)
        {
            if (!SetCurrentDirectoryA(pszPath))
                return 3;
            continue;
        }
        bool bFolder = strcmp(pszUse, "folder") == 0;
        HANDLE h = CreateFileA(pszPath, bFolder ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                               bFolder ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0, nullptr, OPEN_EXISTING,
                               bFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return 4;
        if (!bFolder && hFirstOpen == INVALID_HANDLE_VALUE)
            hFirstOpen = h;
    }
    if (!WriteMarker(argv[1]))
        return 5;
    if (i + 2 >= argc)
    {
        Sleep(dwLifetimeMs);
        return 0;
    }
    for (DWORD dwWaited = 0; GetFileAttributesA(argv[i + 1]) == INVALID_FILE_ATTRIBUTES; dwWaited += 50)
    {
        if (dwWaited >= dwLifetimeMs)
            return 0;
        Sleep(50);
    }
    HANDLE hNew = CreateFileA(argv[i + 2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hNew == INVALID_HANDLE_VALUE)
        return 12;
    DWORD dwWritten = 0;
    BOOL bWritten = ::WriteFile(hFirstOpen, "stale", 5, &dwWritten, nullptr);
    CloseHandle(hNew);
    return bWritten ? 11 : 10;
}

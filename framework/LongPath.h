#pragma once

#include <windows.h>

#include <string>

// The file system as the NT line's wide calls reach it: any name, and paths to 32,767 characters. The program's
// paths are ANSI strings (with the escapes of NameFromWide for what the code page cannot spell); each call here
// turns one into UTF-16, makes it full and gives it the \\?\ prefix where the plain form would be too long, and
// calls the wide function, looked up at run time. On 9x/Me, which has no wide file calls, the ANSI one is called.
// Kernel calls only, as a window-less run needs.

// Paths from this length on get the prefix: below it the system takes the plain form everywhere (a folder is made
// and entered only with room for an 8.3 name left in MAX_PATH).
const size_t kPlainPathLimit = MAX_PATH - 12;

// The longest path, in characters with its terminator, that the file calls take: 32,767 less the longest prefix on
// the NT line, MAX_PATH on 9x/Me.
size_t GetMaxPathLength();
// A path's length as the system counts it against that: UTF-16 units on the NT line, bytes on 9x/Me.
size_t GetPathLength(const std::string& path);

// A full path (C:\..., \\server\share\...) with the prefix that lets the wide calls take it past MAX_PATH: \\?\ for
// a drive, \\?\UNC\ for a network path. A shorter path, one already in the system's own form (\\?\, \\.\, \??\) and
// any other form stay as they are.
std::wstring AddLongPathPrefix(const std::wstring& fullPath);
// The path as the wide calls take it: full (GetFullPathNameW, which resolves "." and ".." and the current folder
// as the plain form would; the prefix turns that off) and then prefixed where needed. Empty for an empty path.
std::wstring GetLongPathForm(const char* pszPath);
// The full path in the program's form, no prefix; FALSE, with the system's error, when it cannot be had.
BOOL GetLongFullPath(const char* pszPath, std::string& full);

DWORD LongGetFileAttributes(const char* pszPath);
BOOL LongSetFileAttributes(const char* pszPath, DWORD dwAttributes);
BOOL LongDeleteFile(const char* pszPath);
BOOL LongRemoveDirectory(const char* pszPath);
BOOL LongMoveFile(const char* pszSource, const char* pszTarget);
// A null target: delete (with MOVEFILE_DELAY_UNTIL_REBOOT, at the restart). The system stores a delayed pair as
// \??\ and the long path.
BOOL WINAPI LongMoveFileEx(LPCSTR pszSource, LPCSTR pszTarget, DWORD dwFlags);
BOOL LongCopyFile(const char* pszSource, const char* pszTarget, BOOL bFailIfExists);
HANDLE LongCreateFile(const char* pszPath, DWORD dwAccess, DWORD dwShare, DWORD dwDisposition, DWORD dwFlags);
// ReplaceFile without a backup; FALSE with ERROR_CALL_NOT_IMPLEMENTED where the system has none (9x/Me, NT 4).
BOOL LongReplaceFile(const char* pszReplaced, const char* pszReplacement, DWORD dwFlags);

// The items of one folder, listed with the wide calls on the NT line so that every name arrives whole. Names come
// in the program's form; "." and ".." are listed as the system lists them.
class CLongFind
{
public:
    CLongFind() = default;
    ~CLongFind() { Close(); }
    CLongFind(const CLongFind&) = delete;
    CLongFind& operator=(const CLongFind&) = delete;

    // The folder, not a pattern. FALSE, with the system's error, when it cannot be listed or holds nothing.
    BOOL FindFirst(const char* pszFolder);
    // The one item that the path names, as its folder lists it (a link as itself).
    BOOL FindItem(const char* pszPath);
    BOOL FindNext();
    void Close();

    std::string m_strName;
    DWORD m_dwAttributes = 0;
    // The kind of reparse point, where the attributes have FILE_ATTRIBUTE_REPARSE_POINT.
    DWORD m_dwReparseTag = 0;

private:
    BOOL Start(const char* pszPath, BOOL bPattern);
    void Take(const void* pData, BOOL bWide);
    HANDLE m_hFind = INVALID_HANDLE_VALUE;
    BOOL m_bWide = FALSE;
};

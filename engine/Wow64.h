#pragma once

#include <windows.h>

// TRUE when this is a 32-bit process on 64-bit Windows.
BOOL IsWow64();

// GetFileAttributesA of the path as named: under WOW64 a System32 path means the real System32.
DWORD GetRealFileAttributes(const char* pszPath);

// Turns WOW64's file-system redirection off for the calling thread while it lives, so that a path under
// System32 means the real System32 and not SysWOW64. Only around file operations: loading a DLL needs the
// redirection. Does nothing outside WOW64. Nests.
class CWow64RedirectionOff
{
public:
    CWow64RedirectionOff();
    ~CWow64RedirectionOff();
    CWow64RedirectionOff(const CWow64RedirectionOff&) = delete;
    CWow64RedirectionOff& operator=(const CWow64RedirectionOff&) = delete;

private:
    PVOID m_pOldValue;
    BOOL m_bOff;
};

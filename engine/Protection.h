#pragma once

#include <windows.h>

typedef BOOL(WINAPI* PFN_SFC_IS_FILE_PROTECTED)(HANDLE hRpc, LPCWSTR pszPath);

// TRUE when the system's file protection guards the file; FALSE for an empty path or without the service.
BOOL IsProtectedFile(const char* pszPath);
// Loads sfc.dll from the system folder and finds SfcIsFileProtected.
BOOL LoadSfcLibrary();

// Keeps the protection service loaded for as long as it lives; the program holds one for its whole run.
class CSfcLibraryHolder
{
public:
    CSfcLibraryHolder();
    ~CSfcLibraryHolder();
    CSfcLibraryHolder(const CSfcLibraryHolder&) = delete;
    CSfcLibraryHolder& operator=(const CSfcLibraryHolder&) = delete;
};

// Replaces the service's answer; the system's own protection cannot be switched on for a chosen file.
void SetSfcIsFileProtectedForTest(PFN_SFC_IS_FILE_PROTECTED pfn);

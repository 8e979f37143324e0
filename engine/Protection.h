#pragma once

#include "framework/Handle.h"

#include <windows.h>

typedef BOOL(WINAPI* PFN_SFC_IS_FILE_PROTECTED)(HANDLE hRpc, LPCWSTR pszPath);

// TRUE when the system's file protection guards the file; FALSE for an empty path or without the service.
BOOL IsProtectedFile(const char* pszPath);

// Keeps the protection service (sfc.dll) loaded for as long as it lives; the program holds one for its whole run.
class CSfcLibraryHolder
{
public:
    CSfcLibraryHolder();
    ~CSfcLibraryHolder();
    CSfcLibraryHolder(const CSfcLibraryHolder&) = delete;
    CSfcLibraryHolder& operator=(const CSfcLibraryHolder&) = delete;

private:
    CSharedLibraryUse m_use;
};

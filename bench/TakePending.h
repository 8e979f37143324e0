/* The floors' own taking of the pending list, in C: read the value, back it up, delete it. */
#pragma once

#include <windows.h>

#include <stdlib.h>
#include <string.h>

/* The value's strings, with two more terminators after them (free them with free), once the value is kept as its
 * backup and removed; NULL when it cannot be read. */
static char* TakePendingValue(void)
{
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_READ | KEY_WRITE, &hKey) != ERROR_SUCCESS)
        return NULL;
    DWORD dwType = 0, cbData = 0;
    char* pData = NULL;
    if (RegQueryValueExA(hKey, "PendingFileRenameOperations", NULL, &dwType, NULL, &cbData) == ERROR_SUCCESS)
        pData = (char*)malloc(cbData + 2);
    if (pData != NULL &&
        RegQueryValueExA(hKey, "PendingFileRenameOperations", NULL, &dwType, (BYTE*)pData, &cbData) == ERROR_SUCCESS)
    {
        pData[cbData] = pData[cbData + 1] = '\0';
        RegSetValueExA(hKey, "PendingFileRenameOperations.Backup", 0, dwType, (const BYTE*)pData, cbData);
        RegDeleteValueA(hKey, "PendingFileRenameOperations");
    }
    else
    {
        free(pData);
        pData = NULL;
    }
    RegCloseKey(hKey);
    return pData;
}

/* The path from its drive letter on, past the system's \??\ and !\??\ prefixes. */
static const char* SkipPathPrefix(const char* psz)
{
    const char* pColon = strchr(psz, ':');
    return pColon != NULL && pColon > psz ? pColon - 1 : psz;
}

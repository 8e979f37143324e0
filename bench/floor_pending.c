/* The floor of /processlist: read the pending value, back it up, delete it, run each pair with
 * DeleteFileA or MoveFileExA, and register again with MoveFileExA those that are in use.
 * Prints "<pairs done> <pairs registered again>"; exit code 0 when every pair was done or registered again,
 * 1 otherwise. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

/* The path from its drive letter on, past the system's \??\ and !\??\ prefixes. */
static const char* SkipPrefix(const char* psz)
{
    const char* pColon = strchr(psz, ':');
    return pColon != NULL && pColon > psz ? pColon - 1 : psz;
}

static int IsInUse(DWORD dwError)
{
    return dwError == ERROR_SHARING_VIOLATION || dwError == ERROR_ACCESS_DENIED;
}

int main(void)
{
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ | KEY_WRITE, &hKey) != ERROR_SUCCESS)
        return 1;
    DWORD dwType = 0, cbData = 0;
    if (RegQueryValueExA(hKey, "PendingFileRenameOperations", NULL, &dwType, NULL, &cbData) != ERROR_SUCCESS)
        return 1;
    char* pData = (char*)malloc(cbData + 2);
    if (pData == NULL ||
        RegQueryValueExA(hKey, "PendingFileRenameOperations", NULL, &dwType, (BYTE*)pData, &cbData) != ERROR_SUCCESS)
        return 1;
    pData[cbData] = pData[cbData + 1] = '\0';
    RegSetValueExA(hKey, "PendingFileRenameOperations.Backup", 0, dwType, (const BYTE*)pData, cbData);
    RegDeleteValueA(hKey, "PendingFileRenameOperations");
    RegCloseKey(hKey);

    int bOk = 1;
    unsigned nDone = 0, nRegistered = 0;
    for (const char* p = pData; *p != '\0';)
    {
        const char* pszSource = SkipPrefix(p);
        const char* pTarget = p + strlen(p) + 1;
        p = pTarget + strlen(pTarget) + 1;
        if (*pTarget == '\0')
        {
            if (DeleteFileA(pszSource))
                ++nDone;
            else if (IsInUse(GetLastError()) && MoveFileExA(pszSource, NULL, MOVEFILE_DELAY_UNTIL_REBOOT))
                ++nRegistered;
            else
                bOk = 0;
        }
        else
        {
            const char* pszTarget = SkipPrefix(pTarget);
            if (MoveFileExA(pszSource, pszTarget, 0))
                ++nDone;
            else if (IsInUse(GetLastError()) && MoveFileExA(pszSource, pszTarget, MOVEFILE_DELAY_UNTIL_REBOOT))
                ++nRegistered;
            else
                bOk = 0;
        }
    }
    free(pData);
    printf("%u %u\n", nDone, nRegistered);
    return bOk ? 0 : 1;
}

/* The floor of /processlist: read the pending value, back it up, delete it, run each pair with
 * DeleteFileA or MoveFileExA, and register again with MoveFileExA those that are in use.
 * Prints "<pairs done> <pairs registered again>"; exit code 0 when every pair was done or registered again,
 * 1 otherwise. */
#include "bench/TakePending.h"

#include <stdio.h>

static int IsInUse(DWORD dwError)
{
    return dwError == ERROR_SHARING_VIOLATION || dwError == ERROR_ACCESS_DENIED;
}

int main(void)
{
    char* pData = TakePendingValue();
    if (pData == NULL)
        return 1;

    int bOk = 1;
    unsigned nDone = 0, nRegistered = 0;
    for (const char* p = pData; *p != '\0';)
    {
        const char* pszSource = SkipPathPrefix(p);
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
            const char* pszTarget = SkipPathPrefix(pTarget);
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

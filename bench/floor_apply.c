/* The floor of Apply over pending deletes, timed inside its process as Apply is inside the window: read the pending
 * value, back it up, delete it, and delete each file it names. Usage: floor_apply; prints
 * "<files deleted> <files left> <microseconds>"; exit code 0 when every file went. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

/* The path from its drive letter on, past the system's \??\ prefix. */
static const char* SkipPrefix(const char* psz)
{
    const char* pColon = strchr(psz, ':');
    return pColon != NULL && pColon > psz ? pColon - 1 : psz;
}

int main(void)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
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
    unsigned nDeleted = 0;
    for (const char* p = pData; *p != '\0'; p += strlen(p) + 1)
    {
        if (DeleteFileA(SkipPrefix(p)))
            ++nDeleted;
        p += strlen(p) + 1;
    }
    QueryPerformanceCounter(&end);

    unsigned nLeft = 0;
    for (const char* p = pData; *p != '\0'; p += strlen(p) + 1)
    {
        if (GetFileAttributesA(SkipPrefix(p)) != INVALID_FILE_ATTRIBUTES)
            ++nLeft;
        p += strlen(p) + 1;
    }
    free(pData);
    printf("%u %u %lld\n", nDeleted, nLeft, (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart);
    return nLeft == 0 ? 0 : 1;
}

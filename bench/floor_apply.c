/* The floor of Apply over pending deletes, timed inside its process as Apply is inside the window: read the pending
 * value, back it up, delete it, and delete each file it names. Usage: floor_apply; prints
 * "<files deleted> <files left> <microseconds>"; exit code 0 when every file went. */
#include "bench/TakePending.h"

#include <stdio.h>

int main(void)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    char* pData = TakePendingValue();
    if (pData == NULL)
        return 1;
    unsigned nDeleted = 0;
    for (const char* p = pData; *p != '\0'; p += strlen(p) + 1)
    {
        if (DeleteFileA(SkipPathPrefix(p)))
            ++nDeleted;
        p += strlen(p) + 1;
    }
    QueryPerformanceCounter(&end);

    unsigned nLeft = 0;
    for (const char* p = pData; *p != '\0'; p += strlen(p) + 1)
    {
        if (GetFileAttributesA(SkipPathPrefix(p)) != INVALID_FILE_ATTRIBUTES)
            ++nLeft;
        p += strlen(p) + 1;
    }
    free(pData);
    printf("%u %u %lld\n", nDeleted, nLeft, (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart);
    return nLeft == 0 ? 0 : 1;
}

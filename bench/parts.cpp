// Where the window-less runs spend their time, for bench/run.sh: the engine's steps timed one by one.
//   parts delete <folder>  the folder delete: prints "<expansion ms> <execution ms> <result>"
//   parts pending          /processlist: prints "<load ms> <backup and clear ms> <execution ms> <result>"
//   parts wininit <count>  the 9x/Me store's writer: appends count deletes to WININIT.INI one by one, as a run on that
//                          line registers them, and removes the file; prints "<ms of the first half> <ms of the second>"
#include "engine/BatchRun.h"
#include "engine/PendingOperations.h"
#include "engine/WininitStore.h"

#include <mbctype.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
LARGE_INTEGER g_frequency;

double NowMs()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(g_frequency.QuadPart);
}
} // namespace

int main(int argc, char** argv)
{
    QueryPerformanceFrequency(&g_frequency);
    // As the program's start does.
    _setmbcp(_MB_CP_ANSI);
    CEntryArray entries;
    if (argc == 3 && strcmp(argv[1], "delete") == 0)
    {
        double t0 = NowMs();
        BOOL bExpanded = AddFolderForDelete(entries, argv[2]) == 0;
        double t1 = NowMs();
        int nResult = bExpanded ? ExecuteAll(entries, FALSE).nResult : statusFailed;
        double t2 = NowMs();
        entries.clear();
        printf("%.0f %.0f %d\n", t1 - t0, t2 - t1, nResult);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "pending") == 0)
    {
        double t0 = NowMs();
        LoadPendingEntries(entries);
        double t1 = NowMs();
        ClearPendingOperations();
        double t2 = NowMs();
        int nResult = ExecuteAll(entries, FALSE).nResult;
        double t3 = NowMs();
        entries.clear();
        printf("%.0f %.0f %.0f %d\n", t1 - t0, t2 - t1, t3 - t2, nResult);
        return 0;
    }
    if (argc == 3 && strcmp(argv[1], "wininit") == 0)
    {
        int nCount = atoi(argv[2]);
        double t[3] = {NowMs(), 0, 0};
        for (int i = 0; i < nCount; ++i)
        {
            if (i == nCount / 2)
                t[1] = NowMs();
            char szPath[MAX_PATH];
            snprintf(szPath, sizeof(szPath), "C:\\bench\\w\\file%05d.txt", i);
            if (!WriteWininitRename(szPath, nullptr))
                return 1;
        }
        t[2] = NowMs();
        DeleteFileA(GetWindowsFilePath("\\wininit.ini").c_str());
        printf("%.0f %.0f\n", t[1] - t[0], t[2] - t[1]);
        return 0;
    }
    fprintf(stderr, "usage: parts delete <folder> | pending | wininit <count>\n");
    return 2;
}

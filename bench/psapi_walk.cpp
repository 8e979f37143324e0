// The bare cost that the process dialog's listing is measured against: every module path of every process,
// read once with the three psapi calls and nothing else.
// Usage: psapi_walk  -- prints, of the second of two walks, "<processes read> <module paths read> <microseconds>"
#include <windows.h>
#include <psapi.h>

#include <cstdio>

namespace
{
DWORD ids[1024];
HMODULE modules[1024];
char szPath[MAX_PATH];
unsigned nProcesses, nPaths;

bool Walk()
{
    nProcesses = nPaths = 0;
    DWORD cbIds = 0;
    if (!EnumProcesses(ids, sizeof(ids), &cbIds))
        return false;
    for (DWORD i = 0; i < cbIds / sizeof(DWORD); ++i)
    {
        HANDLE hProcess = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (hProcess == nullptr)
            continue;
        DWORD cbModules = 0;
        if (EnumProcessModules(hProcess, modules, sizeof(modules), &cbModules))
        {
            ++nProcesses;
            DWORD nModules = (cbModules < sizeof(modules) ? cbModules : sizeof(modules)) / sizeof(HMODULE);
            for (DWORD m = 0; m < nModules; ++m)
                nPaths += GetModuleFileNameExA(hProcess, modules[m], szPath, MAX_PATH) != 0;
        }
        CloseHandle(hProcess);
    }
    return true;
}
} // namespace

int main()
{
    // One pass first, as the listing's benchmark makes one, so that both are timed with the server's caches warm.
    if (!Walk())
        return 1;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    Walk();
    QueryPerformanceCounter(&end);
    printf("%u %u %lld\n", nProcesses, nPaths, (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart);
    return 0;
}

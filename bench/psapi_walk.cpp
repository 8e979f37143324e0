// The bare cost that the process dialog's listing is measured against: every module path of every process,
// read once with the three psapi calls and nothing else.
// Usage: psapi_walk  -- prints "<processes read> <module paths read> <microseconds>", the fastest of 3 walks after
// a first one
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
    // As the listing's benchmark does: one pass to warm the server's caches, then the fastest of the timed ones.
    if (!Walk())
        return 1;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    long long llBest = -1;
    for (int nPass = 0; nPass < 3; ++nPass)
    {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        Walk();
        QueryPerformanceCounter(&end);
        long long llUs = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
        if (llBest < 0 || llUs < llBest)
            llBest = llUs;
    }
    printf("%u %u %lld\n", nProcesses, nPaths, llBest);
    return 0;
}

// The bare cost that the process dialog's listing is measured against: the system calls of the listing and
// nothing else. Every module path of every process, read once with the three psapi calls; then the system's
// process list and its table of handles, and every file handle of the other processes named once, each process
// opened once.
// Usage: floor_processes  -- prints "<processes read> <module paths read> <handles named> <microseconds>", the
// fastest of 3 walks after a first one
#include "process/SystemHandleTable.h"

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace
{
typedef NTSTATUS(WINAPI* PFN_QUERY_SYSTEM_INFORMATION)(ULONG nClass, PVOID pBuffer, ULONG cb, PULONG pcbNeeded);
typedef DWORD(WINAPI* PFN_GET_FINAL_PATH_NAME)(HANDLE hFile, LPWSTR pszPath, DWORD cchPath, DWORD dwFlags);

DWORD ids[1024];
HMODULE modules[1024];
char szPath[MAX_PATH];
WCHAR szName[32768];
unsigned nProcesses, nPaths, nNamed;
PFN_QUERY_SYSTEM_INFORMATION pfnQuery;
PFN_GET_FINAL_PATH_NAME pfnFinalPath;

void WalkModules()
{
    DWORD cbIds = 0;
    if (!EnumProcesses(ids, sizeof(ids), &cbIds))
        return;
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
}

bool Query(ULONG nClass, std::vector<BYTE>& buffer)
{
    for (ULONG cb = 64u << 10;; cb *= 2)
    {
        buffer.resize(cb);
        ULONG cbNeeded = 0;
        NTSTATUS status = pfnQuery(nClass, buffer.data(), cb, &cbNeeded);
        if (status != static_cast<NTSTATUS>(0xC0000004))
            return status >= 0;
    }
}

void WalkHandles(std::vector<BYTE>& buffer)
{
    // The file type's number, from a file handle of our own.
    char szExe[MAX_PATH];
    GetModuleFileNameA(nullptr, szExe, MAX_PATH);
    HANDLE hOwn = CreateFileA(szExe, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (!Query(5, buffer) || !Query(kExtendedHandleInformation, buffer))
        return;
    const SystemHandleTableEx* pTable = reinterpret_cast<const SystemHandleTableEx*>(buffer.data());
    DWORD dwSelf = GetCurrentProcessId();
    USHORT nFileType = 0;
    for (ULONG_PTR i = 0; i < pTable->nHandles; ++i)
    {
        if (pTable->handles[i].uProcessId == dwSelf && pTable->handles[i].uHandle == reinterpret_cast<ULONG_PTR>(hOwn))
            nFileType = pTable->handles[i].nType;
    }
    CloseHandle(hOwn);
    std::unordered_map<DWORD, HANDLE> processes;
    for (ULONG_PTR i = 0; i < pTable->nHandles; ++i)
    {
        const SystemHandleEx& h = pTable->handles[i];
        DWORD dwId = static_cast<DWORD>(h.uProcessId);
        if (h.nType != nFileType || dwId == dwSelf)
            continue;
        auto it = processes.find(dwId);
        if (it == processes.end())
            it = processes.emplace(dwId, OpenProcess(PROCESS_DUP_HANDLE, FALSE, dwId)).first;
        HANDLE hCopy = nullptr;
        if (it->second == nullptr || !DuplicateHandle(it->second, reinterpret_cast<HANDLE>(h.uHandle),
                                                      GetCurrentProcess(), &hCopy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            continue;
        nNamed += pfnFinalPath(hCopy, szName, 32768, 0) != 0;
        CloseHandle(hCopy);
    }
    for (const auto& process : processes)
    {
        if (process.second != nullptr)
            CloseHandle(process.second);
    }
}

void Walk()
{
    nProcesses = nPaths = nNamed = 0;
    std::vector<BYTE> buffer;
    WalkModules();
    WalkHandles(buffer);
}
} // namespace

int main()
{
    pfnQuery = reinterpret_cast<PFN_QUERY_SYSTEM_INFORMATION>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    pfnFinalPath = reinterpret_cast<PFN_GET_FINAL_PATH_NAME>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
    if (pfnQuery == nullptr || pfnFinalPath == nullptr)
        return 1;
    // As the listing's benchmark does: one pass to warm the server's caches, then the fastest of the timed ones.
    Walk();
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
    printf("%u %u %u %lld\n", nProcesses, nPaths, nNamed, llBest);
    return 0;
}

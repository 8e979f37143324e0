// The process dialog's listing on a real (hidden) process list, for bench/processes.sh.
//   find_processes find <path>                               prints "<rows> <microseconds>" of FindProcesses,
//                                                            the fastest of 3 passes after a first one
//   find_processes spawn <n> <helper> <dll> <folder> <file>  starts n helpers that load the DLL and hold the
//                                                            file open, writes <folder>\ready once all do, and
//                                                            ends them when <folder>\stop appears (or after 10
//                                                            minutes)
#include "process/ProcessListCtrl.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const int kTimedPasses = 3;

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int Find(const char* pszPath)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HWND hList = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 400, 200,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (hList == nullptr)
    {
        fprintf(stderr, "cannot create the list: error %lu\n", GetLastError());
        return 1;
    }
    CProcessListCtrl list;
    list.SubclassWindow(hList);
    list.InitList();
    // As the baseline does: one pass to warm the server's caches, then the fastest of the timed ones, since the
    // machine's other work only ever adds to a pass.
    list.FindProcesses(pszPath);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    long long llBest = -1;
    for (int nPass = 0; nPass < kTimedPasses; ++nPass)
    {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        list.FindProcesses(pszPath);
        QueryPerformanceCounter(&end);
        long long llUs = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
        if (llBest < 0 || llUs < llBest)
            llBest = llUs;
    }
    printf("%d %lld\n", list.GetItemCount(), llBest);
    list.UnsubclassWindow();
    DestroyWindow(hList);
    return 0;
}

int Spawn(int nCount, const char* pszHelper, const char* pszDll, const std::string& folder, const char* pszHeld)
{
    const DWORD kLifetimeMs = 600 * 1000;
    std::vector<HANDLE> processes;
    std::vector<std::string> markers;
    for (int i = 0; i < nCount; ++i)
    {
        std::string marker = folder + "\\loader" + std::to_string(i) + ".ready";
        std::string cmd = std::string("\"") + pszHelper + "\" \"" + pszDll + "\" \"" + marker + "\" " +
                          std::to_string(kLifetimeMs / 1000) + " \"" + pszHeld + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        {
            fprintf(stderr, "cannot start %s: error %lu\n", cmd.c_str(), GetLastError());
            break;
        }
        CloseHandle(pi.hThread);
        processes.push_back(pi.hProcess);
        markers.push_back(marker);
    }
    bool bReady = processes.size() == static_cast<size_t>(nCount);
    for (size_t i = 0; bReady && i < markers.size(); ++i)
    {
        for (int nTry = 0; !Exists(markers[i]); ++nTry)
        {
            if (nTry == 1200 || WaitForSingleObject(processes[i], 100) == WAIT_OBJECT_0)
            {
                fprintf(stderr, "helper %u did not get ready\n", static_cast<unsigned>(i));
                bReady = false;
                break;
            }
        }
    }
    if (bReady)
    {
        HANDLE hReady = CreateFileA((folder + "\\ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(hReady);
        for (DWORD dwWaited = 0; dwWaited < kLifetimeMs && !Exists(folder + "\\stop"); dwWaited += 100)
            Sleep(100);
    }
    for (HANDLE hProcess : processes)
        TerminateProcess(hProcess, 0);
    for (HANDLE hProcess : processes)
    {
        WaitForSingleObject(hProcess, 10000);
        CloseHandle(hProcess);
    }
    return bReady ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "find") == 0)
        return Find(argv[2]);
    if (argc == 7 && strcmp(argv[1], "spawn") == 0)
        return Spawn(atoi(argv[2]), argv[3], argv[4], argv[5], argv[6]);
    fprintf(stderr, "usage: find_processes find <path> | spawn <n> <helper> <dll> <folder> <file>\n");
    return 2;
}

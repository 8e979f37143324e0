// Fixture helper for the benchmarks, run under Wine next to the program it measures.
//   bench-helper attrib <r|h|rh> <path> [<r|h|rh> <path> ...]  set and check read-only / hidden
//   bench-helper pending-set <list file>  write PendingFileRenameOperations, one string per line
//   bench-helper pending-count            print the strings in the value and in its backup
//   bench-helper pending-dump             print the value's strings, one per line ("-" when it is missing)
//   bench-helper hold <list file> <folder>  hold every file of the list open without sharing, write
//                                         <folder>\held once all are, let go when <folder>\release appears
//   bench-helper query-time <folder> <count>  print the microseconds of GetFileAttributesA on f00000.txt ... of
//                                         the folder, which must all exist
//   bench-helper peak <command line>      run it and print "<exit code> <peak working set in bytes>", the
//                                         largest GetProcessMemoryInfo peak seen while it ran
#include "bench/PendingValue.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

int SetAttributes(int argc, char** argv)
{
    for (int i = 2; i + 1 < argc; i += 2)
    {
        DWORD dwWanted = 0;
        if (strchr(argv[i], 'r'))
            dwWanted |= FILE_ATTRIBUTE_READONLY;
        if (strchr(argv[i], 'h'))
            dwWanted |= FILE_ATTRIBUTE_HIDDEN;
        DWORD dwOld = GetFileAttributesA(argv[i + 1]);
        if (dwOld == INVALID_FILE_ATTRIBUTES || !SetFileAttributesA(argv[i + 1], dwOld | dwWanted) ||
            (GetFileAttributesA(argv[i + 1]) & dwWanted) != dwWanted)
        {
            fprintf(stderr, "cannot set attributes on %s (error %lu)\n", argv[i + 1], GetLastError());
            return 1;
        }
    }
    return 0;
}

int SetPending(const char* pszList)
{
    FILE* pFile = fopen(pszList, "rb");
    if (pFile == nullptr)
    {
        fprintf(stderr, "cannot open %s\n", pszList);
        return 1;
    }
    std::string data;
    char szLine[1024];
    while (fgets(szLine, sizeof szLine, pFile))
    {
        size_t n = strcspn(szLine, "\r\n");
        data.append(szLine, n);
        data.push_back('\0');
    }
    fclose(pFile);
    data.push_back('\0');

    LONG nError = WritePendingValue(data);
    if (nError != ERROR_SUCCESS)
        fprintf(stderr, "writing the pending list: error %ld\n", nError);
    return nError == ERROR_SUCCESS ? 0 : 1;
}

// Counts the strings of a REG_MULTI_SZ value, empty ones included; -1 when the value is missing.
long CountStrings(HKEY hKey, const char* pszValue)
{
    DWORD cbData = 0;
    if (RegQueryValueExA(hKey, pszValue, nullptr, nullptr, nullptr, &cbData) != ERROR_SUCCESS)
        return -1;
    std::string data(cbData, '\0');
    if (RegQueryValueExA(hKey, pszValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]), &cbData) != ERROR_SUCCESS)
        return -1;
    data.resize(cbData);
    // The value ends with the empty string that closes the list.
    if (data.size() >= 2 && data[data.size() - 1] == '\0' && data[data.size() - 2] == '\0')
        data.pop_back();
    long nStrings = 0;
    for (char c : data)
        nStrings += c == '\0';
    return nStrings;
}

std::vector<std::string> ReadLines(const char* pszList)
{
    std::vector<std::string> lines;
    FILE* pFile = fopen(pszList, "rb");
    if (pFile == nullptr)
        return lines;
    char szLine[1024];
    while (fgets(szLine, sizeof szLine, pFile))
        lines.emplace_back(szLine, strcspn(szLine, "\r\n"));
    fclose(pFile);
    return lines;
}

int DumpPending()
{
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return 1;
    DWORD cbData = 0;
    std::string data;
    bool bFound = RegQueryValueExA(hKey, kPending, nullptr, nullptr, nullptr, &cbData) == ERROR_SUCCESS;
    if (bFound)
    {
        data.resize(cbData);
        bFound = cbData == 0 || RegQueryValueExA(hKey, kPending, nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]),
                                                 &cbData) == ERROR_SUCCESS;
        data.resize(cbData);
    }
    RegCloseKey(hKey);
    if (!bFound)
    {
        puts("-");
        return 0;
    }
    if (data.size() >= 2 && data[data.size() - 1] == '\0' && data[data.size() - 2] == '\0')
        data.pop_back();
    size_t nStart = 0;
    for (size_t i = 0; i < data.size(); ++i)
    {
        if (data[i] == '\0')
        {
            printf("%s\n", data.substr(nStart, i - nStart).c_str());
            nStart = i + 1;
        }
    }
    return 0;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int Hold(const char* pszList, const std::string& folder)
{
    const DWORD kLifetimeMs = 30 * 60 * 1000;
    std::vector<HANDLE> handles;
    for (const std::string& path : ReadLines(pszList))
    {
        HANDLE hFile = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (hFile == INVALID_HANDLE_VALUE)
        {
            fprintf(stderr, "cannot hold %s (error %lu)\n", path.c_str(), GetLastError());
            return 1;
        }
        handles.push_back(hFile);
    }
    HANDLE hReady = CreateFileA((folder + "\\held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (hReady == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(hReady);
    for (DWORD dwWaited = 0; dwWaited < kLifetimeMs && !Exists(folder + "\\release"); dwWaited += 50)
        Sleep(50);
    for (HANDLE hFile : handles)
        CloseHandle(hFile);
    return 0;
}

int QueryTime(const char* pszFolder, int nCount)
{
    std::vector<std::string> paths;
    for (int i = 0; i < nCount; ++i)
    {
        char szPath[MAX_PATH];
        snprintf(szPath, sizeof szPath, "%s\\f%05d.txt", pszFolder, i);
        paths.push_back(szPath);
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    int nFound = 0;
    for (const std::string& path : paths)
        nFound += GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    QueryPerformanceCounter(&end);
    if (nFound != nCount)
    {
        fprintf(stderr, "%d of %d files exist\n", nFound, nCount);
        return 1;
    }
    printf("%lld\n", (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart);
    return 0;
}

// The microseconds of one FindFirstFileA listing of the folder, or 1 when it cannot be listed.
int WalkTime(const char* pszFolder)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((std::string(pszFolder) + "\\*.*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return 1;
    long lNames = 0;
    do
        ++lNames;
    while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    QueryPerformanceCounter(&end);
    printf("%lld\n", (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart);
    return lNames > 2 ? 0 : 1;
}

// Polled, because the counters of a process that has ended cannot be read.
int Peak(int argc, char** argv)
{
    std::string cmd;
    for (int i = 2; i < argc; ++i)
        cmd += std::string(i > 2 ? " " : "") + "\"" + argv[i] + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    // No standard handles: the program's report line does not belong among the measurements.
    si.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    {
        fprintf(stderr, "cannot start %s (error %lu)\n", cmd.c_str(), GetLastError());
        return 1;
    }
    SIZE_T cbPeak = 0;
    do
    {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof(counters);
        if (GetProcessMemoryInfo(pi.hProcess, &counters, sizeof(counters)) && counters.PeakWorkingSetSize > cbPeak)
            cbPeak = counters.PeakWorkingSetSize;
    } while (WaitForSingleObject(pi.hProcess, 5) == WAIT_TIMEOUT);
    DWORD dwExitCode = 0;
    GetExitCodeProcess(pi.hProcess, &dwExitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    printf("%ld %lu\n", static_cast<long>(dwExitCode), static_cast<unsigned long>(cbPeak));
    return 0;
}

int CountPending()
{
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return 1;
    printf("%ld %ld\n", CountStrings(hKey, kPending), CountStrings(hKey, kBackup));
    RegCloseKey(hKey);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "attrib") == 0)
        return SetAttributes(argc, argv);
    if (argc == 3 && strcmp(argv[1], "pending-set") == 0)
        return SetPending(argv[2]);
    if (argc == 2 && strcmp(argv[1], "pending-count") == 0)
        return CountPending();
    if (argc == 2 && strcmp(argv[1], "pending-dump") == 0)
        return DumpPending();
    if (argc == 4 && strcmp(argv[1], "hold") == 0)
        return Hold(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "query-time") == 0)
        return QueryTime(argv[2], atoi(argv[3]));
    if (argc == 3 && strcmp(argv[1], "walk-time") == 0)
        return WalkTime(argv[2]);
    if (argc >= 3 && strcmp(argv[1], "peak") == 0)
        return Peak(argc, argv);
    fprintf(stderr, "usage: bench-helper attrib <r|h|rh> <path>... | pending-set <list> | pending-count | "
                    "pending-dump | hold <list> <folder> | query-time <folder> <count> | walk-time <folder> | "
                    "peak <command line>\n");
    return 2;
}

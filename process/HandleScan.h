#pragma once

#include "process/PathIndex.h"

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

typedef CPathIndex<std::wstring> CWidePathIndex;

// One handle of another process whose name the index matched.
struct CHandleMatch
{
    DWORD dwProcessId;
    ULONG_PTR uHandle;
    ACCESS_MASK dwAccess;
    size_t nTarget;
    std::wstring name;
};

// The open files and folders of the other processes, found through the system's table of every handle and named
// one by one. A name that does not come in time is given up (the system can keep such a call waiting for ever on
// a pipe), so a scan always ends.
class CHandleScan
{
public:
    // The NT line's native calls are there.
    static BOOL IsAvailable();
    // The key under which the index holds a path: the long full path, folded, without a trailing backslash; empty
    // when the path cannot be made one.
    static std::wstring MakeKey(const std::string& path);
    static std::wstring MakeKey(const std::wstring& path);

    // Names every file handle of the other processes, or of dwOnlyProcess alone when it is not 0, and keeps the
    // ones that the index matches.
    void Run(const CWidePathIndex& index, DWORD dwOnlyProcess);

    std::vector<CHandleMatch> m_matches;
    // Processes that refused to be opened.
    std::vector<DWORD> m_denied;
    // Handles whose name did not come in time, or that were not asked once too many had not answered.
    int m_nSkipped = 0;
};

// The executable names of the running processes by process id, from the system's process list.
std::unordered_map<DWORD, std::string> ReadProcessNames();

// A name in the object manager's form (\Device\HarddiskVolume1\x, \??\C:\x, \Device\Mup\server\share) as a path
// (C:\x, \\server\share), through the devices of the drive letters; empty when none of them leads there.
typedef std::vector<std::pair<std::wstring, std::wstring>> CDeviceMap;
std::wstring MapNtPath(const std::wstring& name, const CDeviceMap& devices);

// Closes a handle in another process (opened with PROCESS_DUP_HANDLE); 0, or the system's error. Where the system
// gives the freed number out again, the process finds a handle of an event there instead, so that a read or write
// through the old number fails rather than reaching a file that the program opens afterwards.
DWORD CloseHandleIn(HANDLE hProcess, ULONG_PTR uHandle);

#pragma once

#include "engine/FileEntry.h"

#include <windows.h>

#include <cstddef>
#include <functional>
#include <vector>

// Appends delete entries for everything below the folder, children before their folder. 0, or why not:
// ERROR_NOT_ENOUGH_MEMORY when an entry could not be made, which the caller reports.
DWORD ExpandFolder(CEntryArray& entries, const char* pszFolder);
// ExpandFolder, then the folder's own delete entry.
DWORD AddFolderForDelete(CEntryArray& entries, const char* pszFolder);

// What a run of entries came to: the counts that the dialog reports and the code that the command line exits with.
struct RunOutcome
{
    int nSucceeded = 0;
    int nFailed = 0;
    int nDelayed = 0;
    // The first failure's code, else 6 if anything was delayed, else the first entry's code; 0 when nothing ran.
    int nResult = 0;
};

// Runs every entry that is not done yet, in order, also after a failure; onRan hears the index of each one run.
RunOutcome ExecuteAll(const std::vector<CFileEntry*>& entries, BOOL bAllowDowngrade,
                      const std::function<void(size_t)>& onRan = nullptr);
RunOutcome ExecuteAll(const CEntryArray& entries, BOOL bAllowDowngrade,
                      const std::function<void(size_t)>& onRan = nullptr);

// The window-less runs: a folder deleted with all it holds, and the system's pending operations run again.
// *pbOutOfMemory, where given, says that the run stopped because an entry could not be made; the caller reports it.
int RunFolderDelete(const char* pszFolder, BOOL* pbOutOfMemory = nullptr);
int RunPendingList(BOOL bAllowDowngrade, BOOL* pbOutOfMemory = nullptr);

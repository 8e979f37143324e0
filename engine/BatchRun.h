#pragma once

#include "engine/FileEntry.h"

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

// Appends delete entries for everything below the folder, children before their folder.
BOOL ExpandFolder(CEntryArray& entries, const char* pszFolder);
// ExpandFolder, then the folder's own delete entry.
BOOL AddFolderForDelete(CEntryArray& entries, const char* pszFolder);

// What a run of entries came to: the counts that the dialog reports and the code that the command line exits with.
struct RunOutcome
{
    int nSucceeded = 0;
    int nFailed = 0;
    int nDelayed = 0;
    // The first failure's code, else 6 if anything was delayed, else the first entry's code; 0 when nothing ran.
    int nResult = 0;
    // The window-less runs' line for the first entry that failed or was refused (RunReport.h); empty when none did.
    std::string strFirstFailure;
};

// Runs every entry that is not done yet, in order, also after a failure; onRan hears the index of each one run.
RunOutcome ExecuteAll(const CEntryArray& entries, BOOL bAllowDowngrade,
                      const std::function<void(size_t)>& onRan = nullptr);

// The window-less runs: a folder deleted with all it holds, and the system's pending operations run again. They return
// the exit code; pOutcome, where given, receives the counts and the first failure for the run's report.
int RunFolderDelete(const char* pszFolder, RunOutcome* pOutcome = nullptr);
int RunPendingList(BOOL bAllowDowngrade, RunOutcome* pOutcome = nullptr);

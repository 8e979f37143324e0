#pragma once

#include "engine/FileEntry.h"
#include "engine/RunOutcome.h"

#include <windows.h>

#include <cstddef>
#include <functional>
#include <vector>

// The system's pending operations as entries, in their order: one for each pair whose source exists, or is
// created by an earlier pair; a pair the program cannot carry out (its form, a name the code page cannot spell, a
// source it cannot look at) gives an entry that only shows it (m_dwKeptError) and stays pending. pPairIds, where
// given, receives each entry's pair number (PutBackPendingPair). 0 when the whole store was read, else why some or
// all of it could not be: ERROR_NOT_ENOUGH_MEMORY when an entry could not be made, which the caller reports.
DWORD LoadPendingEntries(CEntryArray& entries, std::vector<size_t>* pPairIds = nullptr);

// Appends delete entries for everything below the folder, children before their folder. 0, or why not:
// ERROR_NOT_ENOUGH_MEMORY when an entry could not be made, which the caller reports.
DWORD ExpandFolder(CEntryArray& entries, const char* pszFolder);
// ExpandFolder, then the folder's own delete entry.
DWORD AddFolderForDelete(CEntryArray& entries, const char* pszFolder);

// Runs every entry that is not done yet, in order, also after a failure; onRan hears the index of each one run, and
// of one that waits for the restart only once the run's registrations are written (CDelayedBatch), at the end.
RunOutcome ExecuteAll(const std::vector<CFileEntry*>& entries, BOOL bAllowDowngrade,
                      const std::function<void(size_t)>& onRan = nullptr);
RunOutcome ExecuteAll(const CEntryArray& entries, BOOL bAllowDowngrade,
                      const std::function<void(size_t)>& onRan = nullptr);

// The window-less runs: a folder deleted with all it holds, and the system's pending operations run again. They return
// the exit code; pOutcome, where given, receives the counts and the first failure for the run's report.
int RunFolderDelete(const char* pszFolder, RunOutcome* pOutcome = nullptr);
int RunPendingList(BOOL bAllowDowngrade, RunOutcome* pOutcome = nullptr);

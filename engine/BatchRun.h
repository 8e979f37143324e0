#pragma once

#include "engine/FileEntry.h"

#include <windows.h>

// Appends delete entries for everything below the folder, children before their folder.
BOOL ExpandFolder(CEntryArray& entries, const char* pszFolder);
// ExpandFolder, then the folder's own delete entry.
BOOL AddFolderForDelete(CEntryArray& entries, const char* pszFolder);

// Runs every entry; the first failure's code wins, else 6 if anything was delayed, else the first entry's code.
int ExecuteAll(CEntryArray& entries, BOOL bAllowDowngrade);

// The window-less runs: a folder deleted with all it holds, and the system's pending operations run again.
int RunFolderDelete(const char* pszFolder);
int RunPendingList(BOOL bAllowDowngrade);

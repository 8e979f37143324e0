#pragma once

#include "engine/FileEntry.h"

#include <windows.h>

// Registers an operation for the next restart: NT's pending list, or WININIT.INI where the system
// answers ERROR_CALL_NOT_IMPLEMENTED. A null or empty target means delete.
BOOL ScheduleDelayedOperation(const char* pszSource, const char* pszTarget);

// One entry per pending pair of the NT list whose source still exists.
void ReadPendingRegistry(CEntryArray& entries);
// Copies the NT list to PendingFileRenameOperations.Backup and deletes it.
void BackupPendingRegistry();

// The two stores behind one door: the NT registry list, or WININIT.INI on Windows 9x/Me.
void LoadPendingOperations(CEntryArray& entries);
void ClearPendingOperations();

extern const char kSessionManagerKey[];
extern const char kPendingValue[];
extern const char kPendingBackupValue[];

typedef BOOL(WINAPI* PFN_MOVE_FILE_EX)(LPCSTR pszSource, LPCSTR pszTarget, DWORD dwFlags);
// Stands in for MoveFileExA; only Windows 9x/Me answers ERROR_CALL_NOT_IMPLEMENTED for real.
void SetMoveFileExForTest(PFN_MOVE_FILE_EX pfn);

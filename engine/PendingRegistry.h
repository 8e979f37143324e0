#pragma once

#include "engine/FileEntry.h"
#include "framework/Handle.h"

#include <windows.h>

// Holds the one named mutex that serialises every read-modify-write of the system's pending list and of
// WININIT.INI among the program's processes. A thread may take it again while it holds it.
class CPendingListLock
{
public:
    CPendingListLock();
    ~CPendingListLock();
    CPendingListLock(const CPendingListLock&) = delete;
    CPendingListLock& operator=(const CPendingListLock&) = delete;

private:
    CHandle m_mutex;
    BOOL m_bOwned;
    BOOL m_bNested;  // taken by a thread that already held it: nothing to give back
};

extern const char kPendingListMutex[];

// Registers an operation for the next restart: NT's pending list, or WININIT.INI where the system
// answers ERROR_CALL_NOT_IMPLEMENTED. A null or empty target means delete. The replace mark (ReplaceMark)
// decides whether the restart may overwrite an existing target.
BOOL ScheduleDelayedOperation(const char* pszSource, const char* pszTarget, int nReplaceMark = replaceByTarget);

// One entry per pending pair of the NT list whose source exists, or is created by an earlier pair. A pair whose
// paths the ANSI code page cannot spell makes no entry.
void ReadPendingRegistry(CEntryArray& entries);
// Copies the NT list to PendingFileRenameOperations.Backup byte for byte and takes off it the pairs this process
// read or registered; every other pair stays, in its order.
void BackupPendingRegistry();
// Whether an operation now pending in the NT list takes the path away (bSource) or creates it.
BOOL IsPendingRegistryPath(const char* pszPath, BOOL bSource);

// The two stores behind one door: the NT registry list, or WININIT.INI on Windows 9x/Me.
void LoadPendingOperations(CEntryArray& entries);
void ClearPendingOperations();
BOOL IsPendingPath(const char* pszPath, BOOL bSource);

extern const char kSessionManagerKey[];
extern const char kPendingValue[];
extern const char kPendingBackupValue[];

#pragma once

#include "engine/FileEntry.h"
#include "framework/Handle.h"

#include <windows.h>

#include <cstddef>

// How long a run waits while another process holds the pending list before it refuses, changing nothing.
const DWORD kPendingListWaitMs = 15000;

// A wait for the pending list's mutex in place of the plain one: the main window's keeps the window alive.
class CPendingListWait
{
public:
    virtual ~CPendingListWait() = default;
    // As WaitForSingleObject; WAIT_FAILED with ERROR_CANCELLED as the last error when the user stopped waiting.
    virtual DWORD Wait(HANDLE hMutex, DWORD dwTimeoutMs) = 0;
};

// Holds the one named mutex that serialises every read-modify-write of the system's pending list and of
// WININIT.INI among the program's processes, waiting at most kPendingListWaitMs for it. A thread may take it
// again while it holds it. Whoever finds it not held changes nothing.
class CPendingListLock
{
public:
    explicit CPendingListLock(CPendingListWait* pWait = nullptr);
    ~CPendingListLock();
    CPendingListLock(const CPendingListLock&) = delete;
    CPendingListLock& operator=(const CPendingListLock&) = delete;

    BOOL IsHeld() const { return m_bOwned; }
    // Held through an outer lock of the same thread: a run of many operations.
    BOOL IsNested() const { return m_bNested; }
    // Why the list is not held: ERROR_TIMEOUT when another process held it all the while, ERROR_CANCELLED, or
    // what kept the mutex from being made (its name taken by another kind of object).
    DWORD GetError() const { return m_dwError; }

private:
    CHandle m_mutex;
    BOOL m_bOwned;
    BOOL m_bNested;  // taken by a thread that already held it: nothing to give back
    DWORD m_dwError;
};

extern const char kPendingListMutex[];

// Registers an operation for the next restart: NT's pending list, or WININIT.INI where the system
// answers ERROR_CALL_NOT_IMPLEMENTED. A null or empty target means delete. The replace mark (ReplaceMark)
// decides whether the restart may overwrite an existing target. FALSE, with the reason as the last error, also
// when the pending list could not be locked.
BOOL ScheduleDelayedOperation(const char* pszSource, const char* pszTarget, int nReplaceMark = replaceByTarget);

// While one lives, the registrations that ScheduleDelayedOperation and PutBackPendingPair make are collected in
// their order and reach the system's list (WININIT.INI on Windows 9x/Me) together at Write: MoveFileEx rewrites the
// whole list for every pair it adds, and so does the 9x/Me store for every line, so a run of many operations would
// take time that grows with the square of their number. One at a time; a second one made while the first lives
// collects nothing.
class CDelayedBatch
{
public:
    CDelayedBatch();
    // Writes what is still collected.
    ~CDelayedBatch();
    CDelayedBatch(const CDelayedBatch&) = delete;
    CDelayedBatch& operator=(const CDelayedBatch&) = delete;

    // How many registrations were collected; the next one gets this number.
    size_t GetCount() const;
    // Registers what was collected since the last Write: appended in one write to the list as it stands then,
    // under the pending list's lock; a lone operation as ScheduleDelayedOperation registers it. A write that fails
    // leaves the list as it was and fails every pair of it.
    void Write();
    // 0 when the registration of that number stands, or waits for Write; else why it failed.
    DWORD GetError(size_t nIndex) const;

private:
    BOOL m_bActive;
};

// One entry per pending pair of the NT list whose source exists, or is created by an earlier pair; a pair the
// program cannot carry out (a form it does not know, a path the ANSI code page cannot spell, a source it cannot
// look at) gives an entry that only shows it (m_dwKeptError) and stays on the list. 0 when the whole list was
// read, else why some or all of it could not be.
DWORD ReadPendingRegistry(CEntryArray& entries);
// Copies the NT list to PendingFileRenameOperations.Backup byte for byte and takes off it the pairs this process
// read or registered; every other pair stays, in its order, also one that another program registered meanwhile.
// FALSE, with the reason as the last error, when the backup or the list could not be written: the list is as it
// was.
BOOL BackupPendingRegistry();
// PutBackPendingPair for the NT list.
BOOL PutBackRegistryPair(const CFileEntry* pEntry);
// Whether an operation now pending in the NT list takes the path away (bSource) or creates it.
BOOL IsPendingRegistryPath(const char* pszPath, BOOL bSource);

// The two stores behind one door: the NT registry list, or WININIT.INI on Windows 9x/Me.
DWORD LoadPendingOperations(CEntryArray& entries);
BOOL ClearPendingOperations();
BOOL IsPendingPath(const char* pszPath, BOOL bSource);
// Puts the pair that an entry of the last load was read from back at the end of the list, as it was read: for a
// pair that was taken off and could not be carried out now. TRUE also for an entry that was not read so.
BOOL PutBackPendingPair(const CFileEntry* pEntry);
// Why the last CDelayedBatch could not put the entry's pair back; 0 when it did, or had none to.
DWORD GetPutBackError(const CFileEntry* pEntry);

extern const char kSessionManagerKey[];
extern const char kPendingValue[];
extern const char kPendingBackupValue[];

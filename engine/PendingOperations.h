#pragma once

#include "engine/PendingListLock.h"
#include "engine/PendingPair.h"

#include <windows.h>

#include <cstddef>

// The system's pending operations, whichever store holds them: NT's pending list, or WININIT.INI where the system
// answers ERROR_CALL_NOT_IMPLEMENTED (Windows 9x/Me). Each call takes the pending list's lock for what it changes.

// Registers an operation for the next restart. A null or empty target means delete. The replace mark decides
// whether the restart may overwrite an existing target. FALSE, with the reason as the last error, also when the
// pending list could not be locked.
BOOL ScheduleDelayedOperation(const char* pszSource, const char* pszTarget, ReplaceMark nReplaceMark = replaceByTarget);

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

// Every pending pair, in its order (CPendingPair). 0 when the whole store was read, else why some or all of it
// could not be.
DWORD LoadPendingPairs(CPendingPairs& pairs);
// A pair of the last load that the program cannot carry out after all stays pending at ClearPendingOperations.
void KeepPendingPair(const CPendingPair& pair);
// Backs the store up and takes off it the pairs of the last load and those this process registered; every other
// pair stays, also one that another program registered meanwhile. FALSE, with the reason as the last error, when
// the backup or the store could not be written: the store is as it was.
BOOL ClearPendingOperations();
// Whether an operation now pending, or collected by the live CDelayedBatch, takes the path away (bSource) or
// creates it.
BOOL IsPendingPath(const char* pszPath, BOOL bSource);
// Puts a pair of the last load back at the end of the store, as it was read: for a pair that was taken off and
// could not be carried out now.
BOOL PutBackPendingPair(size_t nId);
// Why the last CDelayedBatch could not put the pair of that number back; 0 when it did, or had none to.
DWORD GetPutBackError(size_t nId);

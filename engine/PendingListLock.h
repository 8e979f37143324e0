#pragma once

#include "framework/Handle.h"

#include <windows.h>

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
    // The calling thread holds the list through a lock of its own.
    static BOOL IsHeldByThisThread();

private:
    CHandle m_mutex;
    BOOL m_bOwned;
    BOOL m_bNested;  // taken by a thread that already held it: nothing to give back
    DWORD m_dwError;
};

extern const char kPendingListMutex[];

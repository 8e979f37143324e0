#include "engine/PendingListLock.h"

#include "engine/SystemInfo.h"

#include <string>

const char kPendingListMutex[] = "Trivalen.PendingOperations";

namespace
{
// The thread that holds the mutex through an outer lock, 0 when none does; written only by that thread.
volatile LONG g_nLockOwner = 0;
// A window-less run that waited out its time once does not wait again for each later registration.
DWORD g_dwTimedOut = 0;

// The mutex, global on the NT line so that runs in other sessions wait as well; Windows 9x/Me knows no such
// prefix. A name taken by another kind of object is no lock: no other name is tried.
HANDLE CreateListMutex()
{
    std::string name = IsWindowsNT() ? std::string("Global\\") + kPendingListMutex : kPendingListMutex;
    return CreateMutexA(nullptr, FALSE, name.c_str());
}
} // namespace

CPendingListLock::CPendingListLock(CPendingListWait* pWait) : m_bOwned(FALSE), m_bNested(FALSE), m_dwError(0)
{
    // The system grants a mutex at once to the thread that holds it; asking it again costs four calls to the server
    // for every operation that a long run registers.
    if (static_cast<DWORD>(InterlockedCompareExchange(&g_nLockOwner, 0, 0)) == GetCurrentThreadId())
    {
        m_bOwned = m_bNested = TRUE;
        return;
    }
    if (pWait == nullptr && g_dwTimedOut != 0)
    {
        m_dwError = g_dwTimedOut;
        return;
    }
    m_mutex.Attach(CreateListMutex());
    if (!m_mutex.IsValid())
    {
        m_dwError = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_HANDLE;
        return;
    }
    DWORD dwWait = pWait != nullptr ? pWait->Wait(m_mutex, kPendingListWaitMs)
                                    : WaitForSingleObject(m_mutex, kPendingListWaitMs);
    // A holder that ended without letting go leaves the mutex abandoned, and it is ours now.
    m_bOwned = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
    if (m_bOwned)
        InterlockedExchange(&g_nLockOwner, static_cast<LONG>(GetCurrentThreadId()));
    else if (dwWait == WAIT_TIMEOUT)
        m_dwError = ERROR_TIMEOUT;
    else
        m_dwError = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_HANDLE;
    if (pWait == nullptr && m_dwError == ERROR_TIMEOUT)
        g_dwTimedOut = m_dwError;
}

CPendingListLock::~CPendingListLock()
{
    if (m_bOwned && !m_bNested)
    {
        InterlockedExchange(&g_nLockOwner, 0);
        ReleaseMutex(m_mutex);
    }
}

BOOL CPendingListLock::IsHeldByThisThread()
{
    return static_cast<DWORD>(InterlockedCompareExchange(&g_nLockOwner, 0, 0)) == GetCurrentThreadId();
}

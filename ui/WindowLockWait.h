#pragma once

#include "engine/PendingListLock.h"
#include "framework/Dialog.h"

#include <windows.h>

#include <vector>

// The main window's wait for the pending list while another process holds it: the window's messages keep
// flowing, the cursor shows the wait (the window asks IsWaiting on WM_SETCURSOR), every control but Close is
// disabled, and Close or Esc (Cancel) stops the wait.
class CWindowLockWait : public CPendingListWait
{
public:
    explicit CWindowLockWait(const CDialog& dialog) : m_dialog(dialog) {}

    DWORD Wait(HANDLE hMutex, DWORD dwTimeoutMs) override;
    BOOL IsWaiting() const { return m_bWaiting; }
    void Cancel() { m_bCancelled = TRUE; }

private:
    // FALSE when the wait must end: a quit, or the dialog has ended.
    BOOL PumpMessages();
    void DisableControls();
    void EnableControls();

    const CDialog& m_dialog;
    BOOL m_bWaiting = FALSE;
    BOOL m_bCancelled = FALSE;
    std::vector<HWND> m_disabled;
};

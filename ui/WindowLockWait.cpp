/*
 * Waits for a mutex on the thread that owns the dialog, without freezing it. Each round sleeps
 * until the mutex, a message or the timeout comes, then dispatches queued messages, whose handlers
 * may set the cancel flag. Controls disabled beforehand are enabled again on the way out, whatever
 * the result.
 */
#include "ui/WindowLockWait.h"

#include "framework/WaitCursor.h"

DWORD CWindowLockWait::Wait(HANDLE hMutex, DWORD dwTimeoutMs)
{
    // Most waits end at once; the window changes only for one that does not.
    DWORD dwResult = WaitForSingleObject(hMutex, 0);
    if (dwResult != WAIT_TIMEOUT)
        return dwResult;
    m_bWaiting = TRUE;
    m_bCancelled = FALSE;
    HWND hFocus = GetFocus();
    DisableControls();
    {
        CWaitCursor waitCursor;
        DWORD dwStart = GetTickCount();
        for (;;)
        {
            // Unsigned subtraction survives the tick counter's wrap: start 0xFFFFFFF0, now 0x10
            // gives 32 ms.
            DWORD dwElapsed = GetTickCount() - dwStart;
            dwResult = dwElapsed >= dwTimeoutMs
                           ? WAIT_TIMEOUT
                           : MsgWaitForMultipleObjects(1, &hMutex, FALSE, dwTimeoutMs - dwElapsed, QS_ALLINPUT);
            // With one handle, WAIT_OBJECT_0 + 1 means input arrived; an acquired or abandoned
            // mutex, timeout or failure leaves the loop.
            if (dwResult != WAIT_OBJECT_0 + 1)
                break;
            if (!PumpMessages() || m_bCancelled)
            {
                dwResult = WAIT_FAILED;
                break;
            }
        }
    }
    // Saved here because the window calls below may overwrite it.
    DWORD dwError = GetLastError();
    EnableControls();
    if (hFocus != nullptr && IsWindow(hFocus))
        SetFocus(hFocus);
    m_bWaiting = FALSE;
    // ERROR_CANCELLED lets the caller tell a stopped wait from a real failure.
    SetLastError(dwResult == WAIT_FAILED && (m_bCancelled || m_dialog.IsEnded()) ? ERROR_CANCELLED : dwError);
    return dwResult;
}

BOOL CWindowLockWait::PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (msg.message == WM_QUIT)
        {
            // Handed on to the dialog's own loop, which ends on it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            m_bCancelled = TRUE;
            return FALSE;
        }
        if (!IsDialogMessageA(m_dialog, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return !m_dialog.IsEnded();
}

void CWindowLockWait::DisableControls()
{
    m_disabled.clear();
    for (HWND hChild = GetWindow(m_dialog, GW_CHILD); hChild != nullptr; hChild = GetWindow(hChild, GW_HWNDNEXT))
    {
        // Controls already disabled are not recorded, so EnableControls leaves them disabled.
        if (GetDlgCtrlID(hChild) != IDCANCEL && IsWindowEnabled(hChild))
        {
            m_disabled.push_back(hChild);
            EnableWindow(hChild, FALSE);
        }
    }
}

void CWindowLockWait::EnableControls()
{
    for (HWND hChild : m_disabled)
        EnableWindow(hChild, TRUE);
    m_disabled.clear();
}

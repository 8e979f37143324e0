#pragma once

// Driving the link label's and the About box's real windows: dialogs run on a thread of their own in the
// test process, dialogs of other processes found by caption, and text measured as the program measures it.
#include "framework/Dialog.h"
#include "tests/support/ProcessWindows.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestThread.h"

#include <commctrl.h>

#include <functional>
#include <string>

namespace linktest
{
const UINT kCallMessage = WM_APP + 0x200;
const UINT kSyncMessage = WM_APP + 0x201;

// Runs a dialog modally on a thread of its own, as the program runs it, so that the test thread can post
// it messages, run code on its thread (windows, subclasses and cursors belong to a thread) and answer the
// message boxes it shows.
template <class TDialog>
class CDialogThread
{
public:
    CDialogThread()
    {
        m_hReady.Attach(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        m_hSynced.Attach(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        m_thread = ts::Thread([this] {
            CHosted dlg(this);
            dlg.DoModal();
            m_hWnd = nullptr;
            SetEvent(m_hReady);
        });
        WaitForSingleObject(m_hReady, 30000);
    }

    ~CDialogThread()
    {
        // A box left open by a failed check would keep the dialog from ending.
        for (HWND hBox; (hBox = ts::FindMessageBox(GetCurrentProcessId(), 0)) != nullptr;)
        {
            ts::PressButton(hBox, IDOK);
            Sleep(50);
        }
        if (m_hWnd != nullptr)
            PostMessageA(m_hWnd, WM_COMMAND, IDCANCEL, 0);
        m_thread.join();
    }

    CDialogThread(const CDialogThread&) = delete;
    CDialogThread& operator=(const CDialogThread&) = delete;

    HWND Window() const { return m_hWnd; }
    TDialog& Dialog() { return *m_pDialog; }

    // Runs fn on the dialog's thread and returns when it has.
    void Call(const std::function<void()>& fn) const
    {
        SendMessageA(m_hWnd, kCallMessage, 0, reinterpret_cast<LPARAM>(&fn));
    }

    // Returns once the dialog's own message loop has taken everything posted to it before.
    bool Sync() const
    {
        PostMessageA(m_hWnd, kSyncMessage, 0, reinterpret_cast<LPARAM>(static_cast<HANDLE>(m_hSynced)));
        return WaitForSingleObject(m_hSynced, 60000) == WAIT_OBJECT_0;
    }

private:
    class CHosted : public TDialog
    {
    public:
        explicit CHosted(CDialogThread* pOwner) : m_pOwner(pOwner) {}

        BOOL OnInitDialog() override
        {
            BOOL bResult = TDialog::OnInitDialog();
            m_pOwner->m_pDialog = this;
            m_pOwner->m_hWnd = this->m_hWnd;
            SetEvent(m_pOwner->m_hReady);
            return bResult;
        }

    protected:
        BOOL OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
        {
            if (uMsg == kCallMessage)
            {
                (*reinterpret_cast<const std::function<void()>*>(lParam))();
                *pResult = 0;
                return TRUE;
            }
            if (uMsg == kSyncMessage)
            {
                SetEvent(reinterpret_cast<HANDLE>(lParam));
                *pResult = 0;
                return TRUE;
            }
            return TDialog::OnMessage(uMsg, wParam, lParam, pResult);
        }

    private:
        CDialogThread* m_pOwner;
    };

    CHandle m_hReady;
    CHandle m_hSynced;
    HWND m_hWnd = nullptr;
    TDialog* m_pDialog = nullptr;
    ts::Thread m_thread;
};

// The visible dialog of a process with that caption (in the ANSI code page) and, unless 0, a control of that
// id, which tells it from a message box under the same title; null after the time-out.
inline HWND FindDialog(DWORD dwProcessId, const std::string& caption, int nControlId = 0, DWORD dwTimeoutMs = 30000)
{
    DWORD dwStart = GetTickCount();
    do
    {
        for (HWND hWnd : ts::VisibleWindowsOf(dwProcessId))
        {
            if (ts::IsDialog(hWnd) && CWindow(hWnd).GetWindowText() == caption &&
                (nControlId == 0 || GetDlgItem(hWnd, nControlId) != nullptr))
                return hWnd;
        }
        Sleep(20);
    } while (GetTickCount() - dwStart < dwTimeoutMs);
    return nullptr;
}

inline std::string DlgItemText(HWND hDlg, int nId)
{
    return CWindow(GetDlgItem(hDlg, nId)).GetWindowText();
}

// A control's rectangle in its parent's client coordinates.
inline RECT ChildRect(HWND hControl)
{
    RECT rect;
    GetWindowRect(hControl, &rect);
    MapWindowPoints(nullptr, GetParent(hControl), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The extent of a text in a font, in a device context of hWindow.
inline SIZE TextExtent(HWND hWindow, HFONT hFont, const std::string& text)
{
    HDC hDC = GetDC(hWindow);
    HGDIOBJ hOld = SelectObject(hDC, hFont);
    SIZE size = {0, 0};
    std::wstring wide = ts::Wide(text);
    GetTextExtentPoint32W(hDC, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(hDC, hOld);
    ReleaseDC(hWindow, hDC);
    return size;
}

// Tool nId of a tooltip control: its text and rectangle.
inline std::string ToolText(HWND hTip, HWND hTool, UINT_PTR nId = 1)
{
    char szText[512] = "";
    TOOLINFOA info = {};
    info.cbSize = sizeof(info);
    info.hwnd = hTool;
    info.uId = nId;
    info.lpszText = szText;
    SendMessageA(hTip, TTM_GETTEXTA, sizeof(szText), reinterpret_cast<LPARAM>(&info));
    return szText;
}

inline RECT ToolRect(HWND hTip, HWND hTool, UINT_PTR nId = 1)
{
    TOOLINFOA info = {};
    info.cbSize = sizeof(info);
    info.hwnd = hTool;
    info.uId = nId;
    SendMessageA(hTip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&info));
    return info.rect;
}

inline LOGFONTA WindowFont(HWND hWnd)
{
    LOGFONTA logFont = {};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(hWnd, WM_GETFONT, 0, 0)), sizeof(logFont), &logFont);
    return logFont;
}

// A program started for a test; ended by force if the test leaves it running.
class CProcess
{
public:
    explicit CProcess(const std::string& commandLine)
    {
        ts::StartProcess(commandLine, m_process, &m_dwId);
    }
    ~CProcess()
    {
        if (m_process.IsValid() && WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0)
        {
            TerminateProcess(m_process, 1);
            WaitForSingleObject(m_process, 10000);
        }
    }
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    bool Started() const { return m_process.IsValid(); }
    DWORD Id() const { return m_dwId; }
    bool Wait(DWORD dwTimeoutMs = 30000) const { return WaitForSingleObject(m_process, dwTimeoutMs) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        DWORD dwCode = STILL_ACTIVE;
        GetExitCodeProcess(m_process, &dwCode);
        return dwCode;
    }

private:
    CHandle m_process;
    DWORD m_dwId = 0;
};
} // namespace linktest

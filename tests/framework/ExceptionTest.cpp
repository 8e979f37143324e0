// A C++ exception thrown in a handler stops at the dialog procedure, the subclass procedure or the
// application's run, is reported once, and ends the message loops instead of unwinding through the system.
#include "framework/App.h"
#include "framework/Dialog.h"
#include "framework/Window.h"
#include "resource.h"
#include "tests/support/GuiDriver.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace
{
const UINT kThrowCommand = 40001;
const UINT kThrowMessage = WM_APP + 7;

// Collects the reports in vectors, so a test can compare both their number and their kind in one
// go.
class CRecordingApp : public CWinApp
{
public:
    void ReportException(BOOL bOutOfMemory) override { m_reports.push_back(bOutOfMemory); }
    void ReportDialogFailure(DWORD dwError) override { m_dialogFailures.push_back(dwError); }
    BOOL InitInstance() override
    {
        // length_error is deliberately not bad_alloc: it has to arrive in ReportException as
        // FALSE.
        if (m_bThrowInInitInstance)
            throw std::length_error("too long");
        return FALSE;
    }
    int ExitInstance() override
    {
        m_bExited = true;
        return 0;
    }

    std::vector<BOOL> m_reports;
    std::vector<DWORD> m_dialogFailures;
    bool m_bThrowInInitInstance = false;
    bool m_bExited = false;
};

class CThrowingButton : public CSubclassedWindow
{
protected:
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uMsg == kThrowMessage)
            throw std::bad_alloc();
        return DefWindowProc(uMsg, wParam, lParam);
    }
};

class CThrowingDlg : public CDialog
{
public:
    CThrowingDlg() : CDialog(IDD_RENAME) {}

    BOOL OnInitDialog() override
    {
        // Takes over the Cancel button, so a message sent to that control passes through
        // CThrowingButton::WindowProc. The button object is a member of the dialog and so outlives
        // the modal loop.
        m_button.SubclassWindow(GetDlgItem(IDCANCEL));
        return TRUE;
    }
    BOOL OnCommand(UINT nId, UINT, HWND) override
    {
        if (nId == kThrowCommand)
            throw std::bad_alloc();
        return FALSE;
    }

    CThrowingButton m_button;
};

// Runs the dialog on a UI thread, lets poke make it throw, and returns the modal result and what the
// thread's queue held afterwards.
INT_PTR RunAndThrow(const std::function<void(HWND)>& poke, bool& bQuitPassedOn)
{
    gui::UiThread ui;
    bool bQuit = false;
    ui.Start([&bQuit]() -> INT_PTR {
        CThrowingDlg dlg;
        INT_PTR nResult = dlg.DoModal();
        MSG msg;
        // A quit message belongs to the queue of one thread, so it has to be looked for here, on
        // the UI thread, once DoModal has returned.
        bQuit = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
        return nResult;
    });
    HWND hDlg = gui::WaitForDialog(ui.Id(), 1008);
    EXPECT_NE(hDlg, nullptr);
    // The function returns a value, which rules out gtest's ASSERT macros; a missing dialog is
    // therefore recorded above and skipped here.
    if (hDlg != nullptr)
        poke(hDlg);
    // bQuit is written on the UI thread, so it is read after the join.
    EXPECT_TRUE(ui.Join()) << "the dialog did not end";
    bQuitPassedOn = bQuit;
    return ui.Result();
}
} // namespace

TEST(Exceptions, AHandlerThatRunsOutOfMemoryEndsTheDialogAndIsReportedOnce)
{
    CRecordingApp app;
    bool bQuit = false;
    INT_PTR nResult = RunAndThrow(
        [](HWND hDlg) {
            // Posted rather than sent, so poke returns without waiting for the throwing handler.
            // Two commands are queued, yet one report is expected: the first exception must keep
            // the second from being reported as well.
            PostMessageA(hDlg, WM_COMMAND, kThrowCommand, 0);
            PostMessageA(hDlg, WM_COMMAND, kThrowCommand, 0);
        },
        bQuit);
    EXPECT_EQ(nResult, -1) << "nobody chose a button";
    EXPECT_TRUE(bQuit) << "the loops outside the dialog end as well";
    EXPECT_EQ(app.m_reports, std::vector<BOOL>{TRUE});
    EXPECT_TRUE(app.m_dialogFailures.empty()) << "the dialog was there: a quit is no failure to show it";
}

TEST(DialogFailure, ADialogWithoutItsTemplateIsReportedWithTheSystemsErrorAndGivesMinusOne)
{
    CRecordingApp app;
    CDialog dlg(4242);
    INT_PTR nResult = dlg.DoModal();
    // Read directly after DoModal, before another call can replace the thread's error code.
    DWORD dwError = GetLastError();
    EXPECT_EQ(nResult, -1);
    // An ASSERT, because the next line indexes the first element.
    ASSERT_EQ(app.m_dialogFailures.size(), 1u);
    EXPECT_EQ(app.m_dialogFailures[0], dwError);
    EXPECT_TRUE(dwError == ERROR_RESOURCE_NAME_NOT_FOUND || dwError == ERROR_RESOURCE_TYPE_NOT_FOUND) << dwError;
}

TEST(Exceptions, ASubclassedControlThatThrowsEndsTheDialog)
{
    CRecordingApp app;
    bool bQuit = false;
    LRESULT lResult = 1;
    // Sent, not posted: the call waits for the UI thread's answer. lResult starts at 1, so the 0
    // expected below must come from the procedure that caught the exception.
    RunAndThrow([&lResult](HWND hDlg) { lResult = SendMessageA(GetDlgItem(hDlg, IDCANCEL), kThrowMessage, 0, 0); },
                bQuit);
    EXPECT_EQ(lResult, 0);
    EXPECT_TRUE(bQuit);
    EXPECT_EQ(app.m_reports, std::vector<BOOL>{TRUE});
}

TEST(Exceptions, AnExceptionOutOfTheRunEndsItAsFailed)
{
    CRecordingApp app;
    app.m_bThrowInInitInstance = true;
    EXPECT_EQ(app.Run(GetModuleHandleA(nullptr)), 1);
    // ExitInstance still runs after InitInstance has thrown.
    EXPECT_TRUE(app.m_bExited);
    EXPECT_EQ(app.m_reports, std::vector<BOOL>{FALSE}) << "not a lack of memory";
    MSG msg;
    // Takes out a quit message that may be left in this thread's queue; it would otherwise end the
    // message loop of a later test on the same thread.
    PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

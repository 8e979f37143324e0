#pragma once

// Drives real windows of this process as a user would: a UI thread of their own, windows and controls
// found by class and id, commands and clicks posted, list rows read back, message boxes answered, keys
// typed through the system's input queue, and pixels read from the screen.
#include "tests/support/TestThread.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace gui
{
const DWORD kWaitMs = 10000;

// Without a window manager, Wine waits two seconds for every managed top-level window that goes (each dialog
// and message box) to be withdrawn. Wine reads whether windows are managed when a process starts, so this
// sets Managed=N for the program under HKCU\Software\Wine\AppDefaults, runs it again, removes the setting
// and returns true with the second run's exit code; in the second run it returns false.
bool RunAgainWithUnmanagedWindows(int* pnExitCode);

// Polls until the predicate holds or the time is up; the result of the last poll.
bool WaitFor(const std::function<bool()>& predicate, DWORD dwTimeoutMs = kWaitMs);

// A thread with a message queue, OLE and the common controls, on which a modal window runs as it would on
// the program's only UI thread. The test thread reaches into it by messages only.
class UiThread
{
public:
    UiThread() = default;
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Runs body on the new thread; its result is kept for Result().
    void Start(std::function<INT_PTR()> body);
    // True once the body has returned.
    bool Join(DWORD dwTimeoutMs = kWaitMs);
    bool IsRunning() const;
    INT_PTR Result() const { return m_nResult; }
    DWORD Id() const { return m_dwThreadId; }

    // Runs fn on the UI thread from inside whatever message loop it is in, and waits for it.
    void Invoke(const std::function<void()>& fn) const;
    // Returns once the UI thread has taken from its queue everything posted to it before the call:
    // every posted command has been handled, or is showing the window it opened.
    bool Sync(DWORD dwTimeoutMs = kWaitMs) const;

    // Commands that an accelerator table sent to a window of this thread, oldest first, and whether their
    // handler has returned.
    struct Command
    {
        UINT nId;
        bool bReturned;
    };
    std::vector<Command> AcceleratorCommands() const;
    std::vector<UINT> AcceleratorCommandIds() const;
    void ClearAcceleratorCommands();

private:
    void ThreadMain(std::function<INT_PTR()> body);
    static LRESULT CALLBACK GetMessageHook(int nCode, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CallWndProcHook(int nCode, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CallWndProcRetHook(int nCode, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK InvokeWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    ts::Thread m_thread;
    HANDLE m_hReady = nullptr;
    HANDLE m_hDone = nullptr;
    DWORD m_dwThreadId = 0;
    HWND m_hInvoke = nullptr;
    INT_PTR m_nResult = -1;
    mutable ts::Mutex m_mutex;
    mutable unsigned m_nSyncSent = 0;
    unsigned m_nSyncSeen = 0;
    std::vector<Command> m_accelerators;
};

// Visible dialogs (#32770) of a thread other than message boxes.
std::vector<HWND> Dialogs(DWORD dwThreadId);
// Such a dialog that holds a control with the given id, or null after the time-out.
HWND WaitForDialog(DWORD dwThreadId, int nControlId, DWORD dwTimeoutMs = kWaitMs);

// A visible dialog of another process that holds a control with the given id, or null after the time-out.
HWND WaitForProcessDialog(DWORD dwProcessId, int nControlId, DWORD dwTimeoutMs = kWaitMs);

// Message boxes of a thread. Those being created count as well, so that "no box" means none at all.
std::vector<HWND> MessageBoxes(DWORD dwThreadId);
// A message box that has appeared (is visible), or null after the time-out.
HWND WaitForMessageBox(DWORD dwThreadId, DWORD dwTimeoutMs = kWaitMs);

struct BoxInfo
{
    std::string text;
    HICON hIcon = nullptr;
    bool bYesNo = false;  // a Yes and a No button, and no OK
};
BoxInfo ReadMessageBox(HWND hBox);
// The system icon that a message box shows for MB_ICONQUESTION, MB_ICONERROR, ...
HICON SystemIcon(const char* pszIcon);
// Presses a button of the box and waits until the box has gone; false when it stays.
bool Answer(HWND hBox, int nButton);
// Fails with the first box's text when the thread shows a message box.
::testing::AssertionResult NoMessageBox(DWORD dwThreadId);

// Posts what a click on a button or check box would send, so that a box it opens cannot block the caller.
void Click(HWND hButton);
void PostCommand(HWND hDlg, UINT nId);
bool IsEnabled(HWND hWnd);
bool IsChecked(HWND hButton);
// The keyboard focus of a thread, wherever the system keeps it.
HWND FocusOf(DWORD dwThreadId);
// Moves the focus the way the dialog manager does for Tab, so that default buttons follow.
void FocusControl(HWND hDlg, HWND hControl);

// Presses the keys in order and releases them in reverse order, as real keyboard input to the dialog,
// which is made the foreground window first; false when the dialog cannot be brought to the foreground.
bool PressKeys(HWND hDlg, std::initializer_list<WORD> keys);

// One row of a report list view as the user sees it: its first two columns, picture, overlay and selection.
struct Row
{
    std::string source;
    std::string target;
    int nImage = -1;
    int nOverlay = -1;
    bool bSelected = false;
};
bool operator==(const Row& a, const Row& b);
std::ostream& operator<<(std::ostream& os, const Row& row);

int ItemCount(HWND hList);
std::string ItemText(HWND hList, int nItem, int nSubItem);
// What a row holds besides its texts.
struct ItemState
{
    int nImage = -1;
    LPARAM lParam = 0;
    int nOverlay = -1;
    bool bSelected = false;
};
ItemState ReadItemState(HWND hList, int nItem);
std::vector<Row> ReadRows(HWND hList);
std::vector<int> SelectedItems(HWND hList);
// Selects exactly the given rows, as clicks with Ctrl held would.
void SelectItems(HWND hList, std::initializer_list<int> items);

// The pixels of a window's client area as painted, top-down rows of COLORREF.
struct Capture
{
    int nWidth = 0;
    int nHeight = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * nWidth + x]; }
};
// Where a capture differs from the window colour, within the given rows and columns.
struct Box
{
    int nLeft = INT_MAX, nTop = INT_MAX, nRight = -1, nBottom = -1;
    int nPixels = 0;
};
Box Ink(const Capture& capture, int nTop, int nLeft = 0, int nRight = INT_MAX);
// What draw paints on a fresh 32-bit bitmap of that size, selected into a memory DC.
Capture CaptureDrawing(int nWidth, int nHeight, const std::function<void(HDC)>& draw);
// Repaints the window at once and captures its client area.
Capture CaptureClient(HWND hWnd);
} // namespace gui

/*
 * Lets a test thread drive dialogs that run on a UI thread of their own, and read back what they
 * show. UiThread::Start runs the given body there with a hidden window for Invoke and three thread
 * hooks, which feed the sync counter and the list of accelerator commands; a mutex guards both
 * between the two threads. The free functions find dialogs and message boxes by thread or process,
 * press buttons and keys, and read list views and painted pixels. Clicks, commands and focus
 * changes are posted, so a test has to wait afterwards, with UiThread::Sync or one of the WaitFor
 * functions, before it looks at the result.
 */
#include "tests/support/GuiDriver.h"

#include "tests/support/ProcessWindows.h"
#include "tests/support/TestSupport.h"

#include "tests/support/TestThread.h"

#include <ole2.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>

namespace gui
{
namespace
{
const char kInvokeClass[] = "GuiDriverInvoke";
const UINT kInvokeMessage = WM_APP + 0x3F00;
// A thread message: no window of the program sees it, and every message loop takes it in turn.
const UINT kSyncMessage = WM_APP + 0x3F01;
// The message box's icon control.
const int kBoxIconId = 0x0440;

// The one UI thread that the hooks report to; the tests run one dialog at a time.
UiThread* g_pHooked = nullptr;
// ThreadMain sets and removes all three on the UI thread.
HHOOK g_hGetMessageHook = nullptr;
HHOOK g_hCallWndProcHook = nullptr;
HHOOK g_hCallWndProcRetHook = nullptr;

// An accelerator's command carries 1 in the high word and no control.
bool IsAcceleratorCommand(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // For example, accelerator 5 arrives with wParam 0x00010005, while PostCommand(hDlg, 5) sends
    // 0x00000005 and is not counted.
    return uMsg == WM_COMMAND && HIWORD(wParam) == 1 && lParam == 0;
}

using ts::IsDialog;
using ts::IsMessageBox;

// lParam is the vector that ThreadWindows passes in; returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectWindow(HWND hWnd, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    return TRUE;
}

std::vector<HWND> ThreadWindows(DWORD dwThreadId)
{
    std::vector<HWND> windows;
    EnumThreadWindows(dwThreadId, CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

void SendKey(WORD wKey, bool bUp)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = wKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(wKey, MAPVK_VK_TO_VSC));
    // These keys share their scan codes with the numeric keypad; the extended flag marks them as
    // the separate keys. VK_LEFT to VK_DOWN is the run of the four arrow keys.
    bool bExtended = wKey == VK_DELETE || wKey == VK_INSERT || wKey == VK_HOME || wKey == VK_END ||
                     wKey == VK_PRIOR || wKey == VK_NEXT || (wKey >= VK_LEFT && wKey <= VK_DOWN);
    input.ki.dwFlags = (bUp ? KEYEVENTF_KEYUP : 0) | (bExtended ? KEYEVENTF_EXTENDEDKEY : 0);
    SendInput(1, &input, sizeof(input));
}
} // namespace

// Starts this program a second time with Wine's window management by the X11 window manager
// switched off for it, and waits for it to end. True means that the second run did the work and
// its exit code is in *pnExitCode. False means that the caller is to go on itself: either it is
// the second run, or the registry key could not be created.
bool RunAgainWithUnmanagedWindows(int* pnExitCode)
{
    const char kChildMarker[] = "GUI_DRIVER_UNMANAGED_RUN";
    // With no buffer the call returns the size needed, so anything but 0 means that the marker is
    // set; this is what stops the child from starting a child of its own.
    if (GetEnvironmentVariableA(kChildMarker, nullptr, 0) != 0)
        return false;
    char szPath[MAX_PATH];
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    const char* pszName = strrchr(szPath, '\\');
    std::string appKey = std::string("Software\\Wine\\AppDefaults\\") + (pszName ? pszName + 1 : szPath);
    std::string x11Key = appKey + "\\X11 Driver";
    HKEY hKey;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, x11Key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The 2 bytes are the letter and its terminating zero.
    RegSetValueExA(hKey, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(hKey);

    // The child inherits this environment, and with it the marker.
    SetEnvironmentVariableA(kChildMarker, "1");
    // CreateProcessA takes a writable command line, hence the copy.
    std::string commandLine = GetCommandLineA();
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    *pnExitCode = 1;
    if (CreateProcessA(szPath, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
    {
        CloseHandle(pi.hThread);
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD dwCode = 1;
        GetExitCodeProcess(pi.hProcess, &dwCode);
        CloseHandle(pi.hProcess);
        *pnExitCode = static_cast<int>(dwCode);
    }
    // Any other setting for the program stays: a key goes only once it is empty.
    SHDeleteValueA(HKEY_CURRENT_USER, x11Key.c_str(), "Managed");
    // The inner key goes first, since the outer one is not empty while it exists.
    SHDeleteEmptyKeyA(HKEY_CURRENT_USER, x11Key.c_str());
    SHDeleteEmptyKeyA(HKEY_CURRENT_USER, appKey.c_str());
    return true;
}

// Polls about every 10 ms until the predicate holds, and returns whether it did. The predicate
// runs on the calling thread, at least once, and once more after the time is up, so a change
// during the last sleep still counts.
bool WaitFor(const std::function<bool()>& predicate, DWORD dwTimeoutMs)
{
    DWORD dwStart = GetTickCount();
    for (;;)
    {
        if (predicate())
            return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
        // 0x00000010 gives 0x20, or 32 ms.
        if (GetTickCount() - dwStart >= dwTimeoutMs)
            return predicate();
        Sleep(10);
    }
}

// Waits without limit for the body to end, so the dialog must be closed by then. The events are
// closed only after the join, because the thread sets m_hDone as its last step.
UiThread::~UiThread()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_hReady != nullptr)
        CloseHandle(m_hReady);
    if (m_hDone != nullptr)
        CloseHandle(m_hDone);
}

// Returns only when the invoke window, the hooks and the message queue exist, so Invoke and Sync
// can be used at once.
void UiThread::Start(std::function<INT_PTR()> body)
{
    m_hReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Manual reset: once set it stays set, so IsRunning and repeated calls of Join all see that
    // the thread is done.
    m_hDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_thread = ts::Thread(&UiThread::ThreadMain, this, std::move(body));
    WaitForSingleObject(m_hReady, INFINITE);
}

void UiThread::ThreadMain(std::function<INT_PTR()> body)
{
    m_dwThreadId = GetCurrentThreadId();
    HRESULT hrOle = OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = InvokeWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kInvokeClass;
    // The class stays registered for the life of the process, so when a later UiThread registers
    // it again the call fails and the existing class serves.
    RegisterClassA(&wc);
    // A message-only window is never shown and is not among the thread's enumerated windows. It
    // belongs to this thread, so whatever is sent to it runs here.
    m_hInvoke = CreateWindowA(kInvokeClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

    // Set before the hooks, which reach the UiThread only through this pointer.
    g_pHooked = this;
    g_hGetMessageHook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, m_dwThreadId);
    g_hCallWndProcHook = SetWindowsHookExA(WH_CALLWNDPROC, CallWndProcHook, nullptr, m_dwThreadId);
    g_hCallWndProcRetHook = SetWindowsHookExA(WH_CALLWNDPROCRET, CallWndProcRetHook, nullptr, m_dwThreadId);
    // Makes the queue exist before anyone posts to it.
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(m_hReady);

    m_nResult = body();

    // The hooks go before the pointer they use is cleared, and the window is destroyed here
    // because only the thread that created it can do so.
    UnhookWindowsHookEx(g_hCallWndProcRetHook);
    UnhookWindowsHookEx(g_hCallWndProcHook);
    UnhookWindowsHookEx(g_hGetMessageHook);
    g_pHooked = nullptr;
    DestroyWindow(m_hInvoke);
    if (SUCCEEDED(hrOle))
        OleUninitialize();
    // Comes last, so that a successful Join means the hooks, the window and OLE are all gone.
    SetEvent(m_hDone);
}

// False if the thread was never started or did not end in time; after a timeout it can be called
// again.
bool UiThread::Join(DWORD dwTimeoutMs)
{
    if (m_hDone == nullptr || WaitForSingleObject(m_hDone, dwTimeoutMs) != WAIT_OBJECT_0)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    return true;
}

bool UiThread::IsRunning() const
{
    return m_hDone != nullptr && WaitForSingleObject(m_hDone, 0) != WAIT_OBJECT_0;
}

// Runs fn on the UI thread and returns when it has finished. SendMessage blocks until then, which
// is why a pointer to the caller's function is enough. The UI thread must be taking messages, in
// whatever loop it is in; otherwise this waits.
void UiThread::Invoke(const std::function<void()>& fn) const
{
    SendMessageA(m_hInvoke, kInvokeMessage, 0, reinterpret_cast<LPARAM>(&fn));
}

LRESULT CALLBACK UiThread::InvokeWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == kInvokeMessage)
    {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// Waits until the UI thread has taken a numbered message from its queue, and so has also taken
// what was posted before it. A handler can still be running: if a click opened a modal box, the
// box's own loop takes the message. False if the message could not be posted or did not get its
// turn in time.
bool UiThread::Sync(DWORD dwTimeoutMs) const
{
    unsigned nToken;
    {
        std::lock_guard<ts::Mutex> lock(m_mutex);
        nToken = ++m_nSyncSent;
    }
    if (!PostThreadMessageA(m_dwThreadId, kSyncMessage, nToken, 0))
        return false;
    return WaitFor(
        [&] {
            std::lock_guard<ts::Mutex> lock(m_mutex);
            // At least, not equal: if one call timed out with token 1 and the next sent 2, having
            // seen 2 covers both.
            return m_nSyncSeen >= nToken;
        },
        dwTimeoutMs);
}

LRESULT CALLBACK UiThread::GetMessageHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    const MSG* pMsg = reinterpret_cast<const MSG*>(lParam);
    // Only a removal counts; a peek that leaves the message in the queue would otherwise report it
    // too early, and perhaps twice.
    if (nCode == HC_ACTION && wParam == PM_REMOVE && pMsg->hwnd == nullptr && pMsg->message == kSyncMessage &&
        g_pHooked != nullptr)
    {
        std::lock_guard<ts::Mutex> lock(g_pHooked->m_mutex);
        g_pHooked->m_nSyncSeen = static_cast<unsigned>(pMsg->wParam);
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Notes an accelerator's command before its window procedure runs. TranslateAccelerator sends the
// command instead of posting it, so it passes this hook and not the one for posted messages.
LRESULT CALLBACK UiThread::CallWndProcHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* pCall = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && IsAcceleratorCommand(pCall->message, pCall->wParam, pCall->lParam) &&
        g_pHooked != nullptr)
    {
        std::lock_guard<ts::Mutex> lock(g_pHooked->m_mutex);
        g_pHooked->m_accelerators.push_back({LOWORD(pCall->wParam), false});
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Runs after the window procedure has returned, and marks the entry that CallWndProcHook made. If
// command 5 is started again while the first 5 still runs, the list holds two open entries, and
// the first return closes the later one.
LRESULT CALLBACK UiThread::CallWndProcRetHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* pCall = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (nCode == HC_ACTION && IsAcceleratorCommand(pCall->message, pCall->wParam, pCall->lParam) &&
        g_pHooked != nullptr)
    {
        std::lock_guard<ts::Mutex> lock(g_pHooked->m_mutex);
        // Commands nest: the innermost one still running returns first.
        for (auto it = g_pHooked->m_accelerators.rbegin(); it != g_pHooked->m_accelerators.rend(); ++it)
        {
            if (it->nId == LOWORD(pCall->wParam) && !it->bReturned)
            {
                it->bReturned = true;
                break;
            }
        }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Hands out a copy, so the caller can walk it while the hooks go on adding.
std::vector<UiThread::Command> UiThread::AcceleratorCommands() const
{
    std::lock_guard<ts::Mutex> lock(m_mutex);
    return m_accelerators;
}

std::vector<UINT> UiThread::AcceleratorCommandIds() const
{
    std::vector<UINT> ids;
    for (const Command& command : AcceleratorCommands())
        ids.push_back(command.nId);
    return ids;
}

// A command still running now has no entry left to mark when it returns.
void UiThread::ClearAcceleratorCommands()
{
    std::lock_guard<ts::Mutex> lock(m_mutex);
    m_accelerators.clear();
}

std::vector<HWND> Dialogs(DWORD dwThreadId)
{
    std::vector<HWND> dialogs;
    for (HWND hWnd : ThreadWindows(dwThreadId))
    {
        if (IsDialog(hWnd) && IsWindowVisible(hWnd) && !IsMessageBox(hWnd))
            dialogs.push_back(hWnd);
    }
    return dialogs;
}

// Finds the dialog by a control it contains, and returns null if none turns up in time.
HWND WaitForDialog(DWORD dwThreadId, int nControlId, DWORD dwTimeoutMs)
{
    HWND hFound = nullptr;
    WaitFor(
        [&] {
            for (HWND hWnd : Dialogs(dwThreadId))
            {
                if (GetDlgItem(hWnd, nControlId) != nullptr)
                {
                    hFound = hWnd;
                    return true;
                }
            }
            return false;
        },
        dwTimeoutMs);
    return hFound;
}

HWND WaitForProcessDialog(DWORD dwProcessId, int nControlId, DWORD dwTimeoutMs)
{
    HWND hFound = nullptr;
    WaitFor(
        [&] {
            for (HWND hWnd : ts::VisibleWindowsOf(dwProcessId))
            {
                if (IsDialog(hWnd) && GetDlgItem(hWnd, nControlId) != nullptr)
                {
                    hFound = hWnd;
                    return true;
                }
            }
            return false;
        },
        dwTimeoutMs);
    return hFound;
}

// Hidden boxes are included, so NoMessageBox fails on them too, while WaitForMessageBox waits for
// a visible one.
std::vector<HWND> MessageBoxes(DWORD dwThreadId)
{
    std::vector<HWND> boxes;
    for (HWND hWnd : ThreadWindows(dwThreadId))
    {
        if (IsMessageBox(hWnd))
            boxes.push_back(hWnd);
    }
    return boxes;
}

HWND WaitForMessageBox(DWORD dwThreadId, DWORD dwTimeoutMs)
{
    HWND hBox = nullptr;
    WaitFor(
        [&] {
            for (HWND hWnd : MessageBoxes(dwThreadId))
            {
                if (IsWindowVisible(hWnd))
                {
                    hBox = hWnd;
                    return true;
                }
            }
            return false;
        },
        dwTimeoutMs);
    return hBox;
}

BoxInfo ReadMessageBox(HWND hBox)
{
    BoxInfo info;
    info.text = ts::GetMessageBoxText(hBox);
    info.hIcon = reinterpret_cast<HICON>(SendDlgItemMessageA(hBox, kBoxIconId, STM_GETICON, 0, 0));
    info.bYesNo = GetDlgItem(hBox, IDYES) != nullptr && GetDlgItem(hBox, IDNO) != nullptr &&
                  GetDlgItem(hBox, IDOK) == nullptr;
    return info;
}

// The system's icons are shared, so the handle can be compared with BoxInfo::hIcon and must not be
// destroyed.
HICON SystemIcon(const char* pszIcon)
{
    return LoadIconA(nullptr, pszIcon);
}

// True once the box's window is gone, which does not yet mean that the code that showed it has
// finished.
bool Answer(HWND hBox, int nButton)
{
    ts::PressButton(hBox, nButton);
    return WaitFor([&] { return !IsWindow(hBox); });
}

::testing::AssertionResult NoMessageBox(DWORD dwThreadId)
{
    std::vector<HWND> boxes = MessageBoxes(dwThreadId);
    if (boxes.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "unexpected box: " << ts::GetMessageBoxText(boxes.front());
}

// Posted, because a sent click would not return while its handler shows a modal box, and the test
// could never answer it.
void Click(HWND hButton)
{
    PostMessageA(hButton, BM_CLICK, 0, 0);
}

void PostCommand(HWND hDlg, UINT nId)
{
    PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(nId, 0), 0);
}

bool IsEnabled(HWND hWnd)
{
    return IsWindowEnabled(hWnd) != FALSE;
}

bool IsChecked(HWND hButton)
{
    return SendMessageA(hButton, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// GetFocus would see only the calling thread's focus; this asks about another thread's.
HWND FocusOf(DWORD dwThreadId)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(dwThreadId, &info))
        return nullptr;
    return info.hwndFocus;
}

// With TRUE the message takes a window handle. Unlike a bare SetFocus, it also lets the dialog
// update its default button.
void FocusControl(HWND hDlg, HWND hControl)
{
    PostMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hControl), TRUE);
}

// Presses the keys in order and releases them in reverse: {VK_CONTROL, 'A'} gives Ctrl down, A
// down, A up, Ctrl up. False if the dialog did not come to the foreground. True means only that
// the input was sent, not that it has been handled.
bool PressKeys(HWND hDlg, std::initializer_list<WORD> keys)
{
    // Typed keys go to the foreground window's thread, and there to its focus.
    if (!WaitFor([&] {
            if (GetForegroundWindow() == hDlg)
                return true;
            SetForegroundWindow(hDlg);
            return false;
        }))
        return false;
    for (WORD wKey : keys)
        SendKey(wKey, false);
    for (auto it = keys.end(); it != keys.begin();)
        SendKey(*--it, true);
    return true;
}

bool operator==(const Row& a, const Row& b)
{
    return a.source == b.source && a.target == b.target && a.nImage == b.nImage && a.nOverlay == b.nOverlay &&
           a.bSelected == b.bSelected;
}

std::ostream& operator<<(std::ostream& os, const Row& row)
{
    return os << "{\"" << row.source << "\", \"" << row.target << "\", image " << row.nImage << ", overlay "
              << row.nOverlay << (row.bSelected ? ", selected}" : "}");
}

int ItemCount(HWND hList)
{
    return static_cast<int>(SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0));
}

// Text beyond 1023 bytes is cut off. The message carries a pointer to this buffer, so the list
// must belong to this process.
std::string ItemText(HWND hList, int nItem, int nSubItem)
{
    char szText[1024] = "";
    LVITEMA item = {};
    item.iSubItem = nSubItem;
    item.pszText = szText;
    item.cchTextMax = sizeof(szText);
    SendMessageA(hList, LVM_GETITEMTEXTA, nItem, reinterpret_cast<LPARAM>(&item));
    return szText;
}

ItemState ReadItemState(HWND hList, int nItem)
{
    ItemState state;
    LVITEMA item = {};
    item.mask = LVIF_IMAGE | LVIF_PARAM;
    item.iItem = nItem;
    SendMessageA(hList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    state.nImage = item.iImage;
    state.lParam = item.lParam;
    UINT nState = static_cast<UINT>(SendMessageA(hList, LVM_GETITEMSTATE, nItem, LVIS_OVERLAYMASK | LVIS_SELECTED));
    // The overlay's index is in bits 8 to 11 of the state: 0x0200 is overlay 2.
    state.nOverlay = static_cast<int>((nState & LVIS_OVERLAYMASK) >> 8);
    state.bSelected = (nState & LVIS_SELECTED) != 0;
    return state;
}

std::vector<Row> ReadRows(HWND hList)
{
    std::vector<Row> rows;
    for (int nItem = 0, nCount = ItemCount(hList); nItem < nCount; ++nItem)
    {
        ItemState state = ReadItemState(hList, nItem);
        rows.push_back({ItemText(hList, nItem, 0), ItemText(hList, nItem, 1), state.nImage, state.nOverlay,
                        state.bSelected});
    }
    return rows;
}

std::vector<int> SelectedItems(HWND hList)
{
    std::vector<int> items;
    // Starting at -1 includes the first item in the search, and a result of -1 ends it.
    for (int nItem = -1; (nItem = static_cast<int>(SendMessageA(hList, LVM_GETNEXTITEM, nItem, LVNI_SELECTED))) >= 0;)
        items.push_back(nItem);
    return items;
}

void SelectItems(HWND hList, std::initializer_list<int> items)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = 0;
    // Index -1 addresses all items, so the old selection is cleared before the new one is set.
    SendMessageA(hList, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    for (int nItem : items)
        SendMessageA(hList, LVM_SETITEMSTATE, nItem, reinterpret_cast<LPARAM>(&item));
}

Capture CaptureDrawing(int nWidth, int nHeight, const std::function<void(HDC)>& draw)
{
    Capture capture;
    capture.nWidth = nWidth;
    capture.nHeight = nHeight;
    capture.pixels.resize(static_cast<size_t>(nWidth) * nHeight);
    HDC hMemDC = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = nWidth;
    // A negative height makes the rows run from the top down, so pixel (x, y) is at y * nWidth +
    // x.
    bmi.bmiHeader.biHeight = -nHeight;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    HBITMAP hBitmap = CreateDIBSection(hMemDC, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    HGDIOBJ hOld = SelectObject(hMemDC, hBitmap);
    draw(hMemDC);
    // GDI may batch its calls; the bits can be read directly only after a flush.
    GdiFlush();
    const DWORD* pPixels = static_cast<const DWORD*>(pBits);
    for (size_t i = 0; i < capture.pixels.size(); ++i)
    {
        DWORD dw = pPixels[i];
        // The bitmap holds 0x00RRGGBB and a COLORREF is 0x00BBGGRR, so 0x00FF8000 becomes
        // 0x000080FF.
        capture.pixels[i] = RGB((dw >> 16) & 0xFF, (dw >> 8) & 0xFF, dw & 0xFF);
    }
    // A bitmap has to be out of the DC before it can be deleted.
    SelectObject(hMemDC, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hMemDC);
    return capture;
}

// Bounds the pixels that differ from the system's window colour, from row nTop down and from
// column nLeft up to, but not including, nRight. The edges of the box are themselves inked columns
// and rows. Negative starts count as 0.
Box Ink(const Capture& capture, int nTop, int nLeft, int nRight)
{
    COLORREF crBack = GetSysColor(COLOR_WINDOW);
    Box box;
    for (int y = nTop < 0 ? 0 : nTop; y < capture.nHeight; ++y)
    {
        for (int x = nLeft < 0 ? 0 : nLeft; x < capture.nWidth && x < nRight; ++x)
        {
            if (capture.At(x, y) == crBack)
                continue;
            ++box.nPixels;
            box.nLeft = std::min(box.nLeft, x);
            box.nRight = std::max(box.nRight, x);
            box.nTop = std::min(box.nTop, y);
            box.nBottom = std::max(box.nBottom, y);
        }
    }
    return box;
}

Capture CaptureClient(HWND hWnd)
{
    // RDW_UPDATENOW paints before the call returns, so the copy below shows the current state.
    RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT rect;
    GetClientRect(hWnd, &rect);
    // Read through the window's own DC: what is painted outside WM_PAINT's DC (a list's empty-list text) shows
    // there, as it would not through WM_PRINT, and there is no wait for the display.
    HDC hWindowDC = GetDC(hWnd);
    Capture capture = CaptureDrawing(rect.right, rect.bottom, [&](HDC hDC) {
        BitBlt(hDC, 0, 0, rect.right, rect.bottom, hWindowDC, 0, 0, SRCCOPY);
    });
    ReleaseDC(hWnd, hWindowDC);
    return capture;
}
} // namespace gui

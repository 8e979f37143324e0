/*
 * Lets a C++ object take over the messages of an existing window. SubclassWindow stores the object
 * in the window's user data and installs SubclassProc, which finds the object again and calls its
 * WindowProc; by default that hands the message to the original procedure. WM_NCDESTROY ends the
 * link. The text functions at the end draw and measure strings that may hold name escapes.
 */
#include "framework/Window.h"

#include "framework/App.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"

#include <commctrl.h>

std::string CWindow::GetWindowText() const
{
    // The reported length may exceed the real one, so the second call's count decides: a length of
    // 5 gives 6 bytes with the terminator, cut back to what was copied.
    int n = ::GetWindowTextLengthA(m_hWnd);
    std::string text(n > 0 ? n + 1 : 1, '\0');
    n = ::GetWindowTextA(m_hWnd, &text[0], static_cast<int>(text.size()));
    text.resize(n > 0 ? n : 0);
    return text;
}

namespace
{
// Windows 9x/Me make ANSI windows only and export the W calls as stubs; on NT a Unicode control taken over
// through the W calls keeps getting its messages untranslated. The user data needs no translation either way.
LONG_PTR GetWindowProc(HWND hWnd, bool bUnicode)
{
    // Read through the window's own kind of call: the other kind may return a conversion handle
    // instead of the address, and comparing it with SubclassProc would fail.
    return bUnicode ? GetWindowLongPtrW(hWnd, GWLP_WNDPROC) : GetWindowLongPtrA(hWnd, GWLP_WNDPROC);
}

LONG_PTR SetWindowProc(HWND hWnd, bool bUnicode, WNDPROC pfn)
{
    LONG_PTR lNew = reinterpret_cast<LONG_PTR>(pfn);
    return bUnicode ? SetWindowLongPtrW(hWnd, GWLP_WNDPROC, lNew) : SetWindowLongPtrA(hWnd, GWLP_WNDPROC, lNew);
}

LRESULT CallOriginal(WNDPROC pfn, bool bUnicode, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return bUnicode ? CallWindowProcW(pfn, hWnd, uMsg, wParam, lParam) : CallWindowProcA(pfn, hWnd, uMsg, wParam, lParam);
}
} // namespace

CSubclassedWindow::~CSubclassedWindow()
{
    UnsubclassWindow();
}

BOOL CSubclassedWindow::SubclassWindow(HWND hWnd)
{
    // One object holds one window at a time. User data already in use is refused, because that
    // slot must carry the object's pointer.
    if (hWnd == nullptr || m_hWnd != nullptr || GetWindowLongPtrA(hWnd, GWLP_USERDATA) != 0)
        return FALSE;
    m_hWnd = hWnd;
    m_bUnicode = IsWindowUnicode(hWnd) != FALSE;
    PreSubclassWindow();
    // Must precede the change of procedure, since SubclassProc uses this pointer without checking
    // it.
    SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_pfnOriginal = reinterpret_cast<WNDPROC>(SetWindowProc(hWnd, m_bUnicode, SubclassProc));
    if (m_pfnOriginal == nullptr)
    {
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, 0);
        m_hWnd = nullptr;
        return FALSE;
    }
    return TRUE;
}

void CSubclassedWindow::UnsubclassWindow()
{
    if (m_hWnd != nullptr && IsWindow(m_hWnd) &&
        GetWindowProc(m_hWnd, m_bUnicode) == reinterpret_cast<LONG_PTR>(SubclassProc))
    {
        SetWindowProc(m_hWnd, m_bUnicode, m_pfnOriginal);
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    }
    m_hWnd = nullptr;
}

CSubclassedWindow* CSubclassedWindow::FromHandle(HWND hWnd)
{
    // The user data of a window that is not ours means nothing to us.
    if (hWnd == nullptr ||
        GetWindowProc(hWnd, IsWindowUnicode(hWnd) != FALSE) != reinterpret_cast<LONG_PTR>(SubclassProc))
        return nullptr;
    return reinterpret_cast<CSubclassedWindow*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
}

BOOL CSubclassedWindow::OnReflectedMessage(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

LRESULT CSubclassedWindow::WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(uMsg, wParam, lParam);
}

LRESULT CSubclassedWindow::DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return CallOriginal(m_pfnOriginal, m_bUnicode, m_hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CSubclassedWindow::SubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CSubclassedWindow* pThis = reinterpret_cast<CSubclassedWindow*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (uMsg == WM_NCDESTROY)
    {
        // This is the window's last message, and WindowProc does not see it. UnsubclassWindow
        // clears m_hWnd, so the original procedure is called with the copies and hWnd rather than
        // through DefWindowProc.
        WNDPROC pfnOriginal = pThis->m_pfnOriginal;
        bool bUnicode = pThis->m_bUnicode;
        pThis->UnsubclassWindow();
        return CallOriginal(pfnOriginal, bUnicode, hWnd, uMsg, wParam, lParam);
    }
    // An exception must not leave through the system code that called this procedure.
    try
    {
        return pThis->WindowProc(uMsg, wParam, lParam);
    }
    catch (...)
    {
        AfxAbortOnException();
        return 0;
    }
}

int DrawTextOfCodePage(HDC hDC, const std::string& text, RECT* pRect, UINT uFormat)
{
    if (!IsNtPlatform())
        return DrawTextA(hDC, text.c_str(), -1, pRect, uFormat);
    // Undoes the escapes, so that a name the code page cannot spell is drawn whole.
    std::wstring wide = NameToWide(text);
    return DrawTextW(hDC, wide.c_str(), static_cast<int>(wide.size()), pRect, uFormat);
}

// Chooses between the ANSI and wide calls as DrawTextOfCodePage does, so that the measured text is
// the drawn one.
SIZE GetTextExtentOfCodePage(HDC hDC, const std::string& text)
{
    SIZE size = {0, 0};
    if (!IsNtPlatform())
    {
        GetTextExtentPoint32A(hDC, text.c_str(), static_cast<int>(text.size()), &size);
        return size;
    }
    std::wstring wide = NameToWide(text);
    GetTextExtentPoint32W(hDC, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size;
}

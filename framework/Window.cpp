#include "framework/Window.h"

#include "framework/App.h"

#include <commctrl.h>

std::string CWindow::GetWindowText() const
{
    int n = ::GetWindowTextLengthA(m_hWnd);
    std::string text(n > 0 ? n + 1 : 1, '\0');
    n = ::GetWindowTextA(m_hWnd, &text[0], static_cast<int>(text.size()));
    text.resize(n > 0 ? n : 0);
    return text;
}

CSubclassedWindow::~CSubclassedWindow()
{
    UnsubclassWindow();
}

BOOL CSubclassedWindow::SubclassWindow(HWND hWnd)
{
    if (hWnd == nullptr || m_hWnd != nullptr || GetWindowLongPtrW(hWnd, GWLP_USERDATA) != 0)
        return FALSE;
    m_hWnd = hWnd;
    PreSubclassWindow();
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_pfnOriginal = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    if (m_pfnOriginal == nullptr)
    {
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
        m_hWnd = nullptr;
        return FALSE;
    }
    return TRUE;
}

void CSubclassedWindow::UnsubclassWindow()
{
    if (m_hWnd != nullptr && IsWindow(m_hWnd) &&
        GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(SubclassProc))
    {
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnOriginal));
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    }
    m_hWnd = nullptr;
}

CSubclassedWindow* CSubclassedWindow::FromHandle(HWND hWnd)
{
    // The user data of a window that is not ours means nothing to us.
    if (hWnd == nullptr || GetWindowLongPtrW(hWnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(SubclassProc))
        return nullptr;
    return reinterpret_cast<CSubclassedWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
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
    return CallWindowProcW(m_pfnOriginal, m_hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CSubclassedWindow::SubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CSubclassedWindow* pThis = reinterpret_cast<CSubclassedWindow*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (uMsg == WM_NCDESTROY)
    {
        WNDPROC pfnOriginal = pThis->m_pfnOriginal;
        pThis->UnsubclassWindow();
        return CallWindowProcW(pfnOriginal, hWnd, uMsg, wParam, lParam);
    }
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

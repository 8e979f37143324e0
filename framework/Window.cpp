#include "framework/Window.h"

#include <commctrl.h>

namespace
{
const UINT_PTR kSubclassId = 1;
} // namespace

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
    if (hWnd == nullptr || m_hWnd != nullptr)
        return FALSE;
    m_hWnd = hWnd;
    PreSubclassWindow();
    if (!SetWindowSubclass(hWnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
    {
        m_hWnd = nullptr;
        return FALSE;
    }
    return TRUE;
}

void CSubclassedWindow::UnsubclassWindow()
{
    if (m_hWnd != nullptr && IsWindow(m_hWnd))
        RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
    m_hWnd = nullptr;
}

CSubclassedWindow* CSubclassedWindow::FromHandle(HWND hWnd)
{
    DWORD_PTR dwRefData = 0;
    if (hWnd == nullptr || !GetWindowSubclass(hWnd, SubclassProc, kSubclassId, &dwRefData))
        return nullptr;
    return reinterpret_cast<CSubclassedWindow*>(dwRefData);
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
    return DefSubclassProc(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CSubclassedWindow::SubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                 DWORD_PTR dwRefData)
{
    CSubclassedWindow* pThis = reinterpret_cast<CSubclassedWindow*>(dwRefData);
    if (uMsg == WM_NCDESTROY)
    {
        LRESULT lResult = DefSubclassProc(hWnd, uMsg, wParam, lParam);
        RemoveWindowSubclass(hWnd, SubclassProc, kSubclassId);
        pThis->m_hWnd = nullptr;
        return lResult;
    }
    return pThis->WindowProc(uMsg, wParam, lParam);
}

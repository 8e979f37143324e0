/*
 * Wraps the system's tooltip window: Create makes it, AddTool ties a text to a rectangle of a
 * window, and RelayEvent passes on the mouse messages that make tips appear. Create must come
 * first, since the others send to m_hWnd. The control knows a tool by its window and id together,
 * so UpdateTipText needs the same pair as AddTool.
 */
#pragma once

#include "framework/Window.h"

#include <commctrl.h>

// A tooltip control, created and destroyed by this object.
class CToolTipCtrl : public CWindow
{
public:
    CToolTipCtrl() = default;
    ~CToolTipCtrl() override
    {
        // Windows destroys an owned window along with its owner, so the handle may already be
        // dead.
        if (m_hWnd != nullptr && IsWindow(m_hWnd))
            DestroyWindow(m_hWnd);
    }
    CToolTipCtrl(const CToolTipCtrl&) = delete;
    CToolTipCtrl& operator=(const CToolTipCtrl&) = delete;

    BOOL Create(HWND hOwner, DWORD dwStyle)
    {
        m_hWnd = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, dwStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, hOwner, nullptr, GetModuleHandleA(nullptr), nullptr);
        return m_hWnd != nullptr;
    }
    BOOL AddTool(HWND hWnd, const char* pszText, const RECT& rect, UINT_PTR nId)
    {
        TOOLINFOA info = MakeInfo(hWnd, nId, pszText);
        // In client coordinates of hWnd.
        info.rect = rect;
        return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
    }
    void UpdateTipText(const char* pszText, HWND hWnd, UINT_PTR nId)
    {
        TOOLINFOA info = MakeInfo(hWnd, nId, pszText);
        SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
    }
    void RelayEvent(MSG* pMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg)); }

private:
    static TOOLINFOA MakeInfo(HWND hWnd, UINT_PTR nId, const char* pszText)
    {
        TOOLINFOA info = {};
        info.cbSize = sizeof(info);
        info.hwnd = hWnd;
        info.uId = nId;
        info.lpszText = const_cast<char*>(pszText);
        return info;
    }
};

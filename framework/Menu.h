#pragma once

#include "framework/Resources.h"

#include <windows.h>

// Owns a menu loaded from a resource in the resource language.
class CMenu
{
public:
    CMenu() = default;
    ~CMenu() { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL Load(HINSTANCE hInstance, UINT nId)
    {
        DestroyMenu();
        const void* pTemplate = LoadResourceData(hInstance, RT_MENU, nId);
        m_hMenu = pTemplate ? ::LoadMenuIndirectA(pTemplate) : nullptr;
        return m_hMenu != nullptr;
    }
    HMENU GetSubMenu(int nPos) const { return m_hMenu ? ::GetSubMenu(m_hMenu, nPos) : nullptr; }
    void DestroyMenu()
    {
        if (m_hMenu != nullptr)
            ::DestroyMenu(m_hMenu);
        m_hMenu = nullptr;
    }

    HMENU m_hMenu = nullptr;
};

// Shows a pop-up at a screen point, left-aligned, chosen with the left button; its command goes to hOwner.
inline BOOL TrackPopup(HMENU hPopup, POINT point, HWND hOwner)
{
    return hPopup != nullptr &&
           TrackPopupMenu(hPopup, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, point.x, point.y, 0, hOwner, nullptr);
}

#pragma once

#include <windows.h>

// Owns one GDI font.
class CFont
{
public:
    CFont() = default;
    ~CFont() { DeleteObject(); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    operator HFONT() const { return m_hFont; }
    // Takes over a font, deleting its own: a window that uses the old one is given the new one first.
    void Attach(HFONT hFont)
    {
        if (hFont == m_hFont)
            return;
        DeleteObject();
        m_hFont = hFont;
    }
    void DeleteObject()
    {
        if (m_hFont != nullptr)
            ::DeleteObject(m_hFont);
        m_hFont = nullptr;
    }

    HFONT m_hFont = nullptr;
};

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
    BOOL CreateFontIndirect(const LOGFONTA* pLogFont)
    {
        DeleteObject();
        m_hFont = ::CreateFontIndirectA(pLogFont);
        return m_hFont != nullptr;
    }
    void DeleteObject()
    {
        if (m_hFont != nullptr)
            ::DeleteObject(m_hFont);
        m_hFont = nullptr;
    }

    HFONT m_hFont = nullptr;
};

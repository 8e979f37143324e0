#pragma once

#include <windows.h>

// Owns one GDI bitmap.
class CBitmap
{
public:
    explicit CBitmap(HBITMAP hBitmap = nullptr) : m_hBitmap(hBitmap) {}
    ~CBitmap()
    {
        if (m_hBitmap != nullptr)
            ::DeleteObject(m_hBitmap);
    }
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    operator HBITMAP() const { return m_hBitmap; }
    HBITMAP Detach()
    {
        HBITMAP hBitmap = m_hBitmap;
        m_hBitmap = nullptr;
        return hBitmap;
    }

private:
    HBITMAP m_hBitmap;
};

// A memory device context with one bitmap selected into it; the bitmap is taken out and the context deleted when it
// goes, so the bitmap must outlive it.
class CMemoryDC
{
public:
    explicit CMemoryDC(HBITMAP hBitmap) : m_hDC(::CreateCompatibleDC(nullptr))
    {
        if (m_hDC != nullptr)
            m_hOld = ::SelectObject(m_hDC, hBitmap);
    }
    ~CMemoryDC()
    {
        if (m_hDC == nullptr)
            return;
        ::SelectObject(m_hDC, m_hOld);
        ::DeleteDC(m_hDC);
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    operator HDC() const { return m_hDC; }
    bool IsValid() const { return m_hDC != nullptr && m_hOld != nullptr; }

private:
    HDC m_hDC;
    HGDIOBJ m_hOld = nullptr;
};

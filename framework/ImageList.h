#pragma once

#include <windows.h>

#include <commctrl.h>

// Owns one image list.
class CImageList
{
public:
    CImageList() = default;
    ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    operator HIMAGELIST() const { return m_hImageList; }
    // A strip of cx-wide pictures from a bitmap resource, crMask drawn transparent.
    BOOL Create(HINSTANCE hInstance, UINT nBitmapId, int cx, int nGrow, COLORREF crMask)
    {
        DeleteImageList();
        m_hImageList = ImageList_LoadImageA(hInstance, MAKEINTRESOURCEA(nBitmapId), cx, nGrow, crMask, IMAGE_BITMAP,
                                            LR_CREATEDIBSECTION);
        return m_hImageList != nullptr;
    }
    // The pictures of a strip cx × cy each, crMask drawn transparent; the bitmap's masked pixels are changed.
    BOOL CreateMasked(HBITMAP hBitmap, int cx, int cy, COLORREF crMask)
    {
        DeleteImageList();
        BITMAP bitmap;
        if (GetObjectA(hBitmap, sizeof(bitmap), &bitmap) != sizeof(bitmap) || cx <= 0)
            return FALSE;
        m_hImageList = ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, bitmap.bmWidth / cx, 0);
        if (m_hImageList != nullptr && ImageList_AddMasked(m_hImageList, hBitmap, crMask) < 0)
            DeleteImageList();
        return m_hImageList != nullptr;
    }
    BOOL SetOverlayImage(int nImage, int nOverlay) { return ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay); }
    // Takes over the other's list, destroying its own.
    void Attach(CImageList& other)
    {
        if (&other == this)
            return;
        DeleteImageList();
        m_hImageList = other.m_hImageList;
        other.m_hImageList = nullptr;
    }
    void DeleteImageList()
    {
        if (m_hImageList != nullptr)
            ImageList_Destroy(m_hImageList);
        m_hImageList = nullptr;
    }

    HIMAGELIST m_hImageList = nullptr;
};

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
    BOOL SetOverlayImage(int nImage, int nOverlay) { return ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay); }
    void DeleteImageList()
    {
        if (m_hImageList != nullptr)
            ImageList_Destroy(m_hImageList);
        m_hImageList = nullptr;
    }

    HIMAGELIST m_hImageList = nullptr;
};

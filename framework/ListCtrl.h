#pragma once

#include "framework/ImageList.h"
#include "framework/Window.h"

#include <commctrl.h>

#include <string>

// A list-view control, through the ANSI list-view messages.
class CListCtrl : public CSubclassedWindow
{
public:
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    int GetSelectedCount() const { return static_cast<int>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    int GetNextItem(int nItem, UINT nFlags) const
    {
        return static_cast<int>(SendMessage(LVM_GETNEXTITEM, nItem, MAKELPARAM(nFlags, 0)));
    }
    int InsertColumn(int nCol, const char* pszHeading, int nFormat, int nWidth, int nSubItem);
    int InsertItem(int nItem, const char* pszText, int nImage, LPARAM lParam);
    BOOL SetItemText(int nItem, int nSubItem, const char* pszText);
    std::string GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemImage(int nItem, int nImage, UINT nState, UINT nStateMask);
    BOOL SetItemState(int nItem, UINT nState, UINT nStateMask);
    // FALSE when the control cannot give the item data.
    BOOL GetItemData(int nItem, LPARAM* plParam) const;
    BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, nItem)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    HIMAGELIST SetImageList(HIMAGELIST hImages, int nType)
    {
        return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, nType, reinterpret_cast<LPARAM>(hImages)));
    }
    // With mask 0 every extended style is replaced.
    DWORD SetExtendedStyle(DWORD dwStyle)
    {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwStyle));
    }
    HWND GetHeaderCtrl() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)); }

    // Empties the list and puts in one column per name of the ';'-ended list, as wide as pWidths says, at most nColumns.
    void InsertColumns(const std::string& names, const int* pWidths, int nColumns);
    // The width that the columns share: the control's, less a vertical scroll bar and a margin.
    int GetColumnSpace() const;
    // The rows' pictures from a strip of 16-pixel ones, magenta transparent, scaled to the control's DPI by whole
    // pixels; pictures nFirstOverlay and on become overlays 1 to nOverlays.
    void LoadSmallImages(UINT nBitmapId, int nFirstOverlay, int nOverlays);

protected:
    // A notice painted over what the control painted in the control's font, centred 10 pixels below the header or
    // the last row; empty for none.
    virtual std::string GetNotice() const { return std::string(); }
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    void PaintNotice(const std::string& text);
    void MakeSmallImages();

    // The control shares the list (LVS_SHAREIMAGELISTS), so this object alone destroys it.
    CImageList m_smallImages;
    UINT m_nImagesId = 0;
    int m_nFirstOverlay = 0;
    int m_nOverlays = 0;
};

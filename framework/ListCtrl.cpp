/*
 * Drives a list-view control by messages: the item and column methods fill an ANSI structure and
 * send it, so the rows live in the control and this object keeps only the small pictures.
 * LoadSmallImages records which strip to use, and MakeSmallImages builds the image list for the
 * window's current DPI, through LoadScaledStrip when the pictures need another size. WindowProc
 * rebuilds that list after a DPI change and paints the notice after WM_PAINT.
 */
#include "framework/ListCtrl.h"

#include "framework/App.h"
#include "framework/Bitmap.h"
#include "framework/Dpi.h"
#include "framework/Resources.h"
#include "framework/Strings.h"

#include <vector>

namespace
{
const COLORREF kMagenta = RGB(255, 0, 255);
const int kImageWidth = 16;
const int kColumnMargin = 5;
const int kNoticeGap = 10;

// A strip of cx-wide square pictures from a bitmap resource, each made cxScaled wide and high by repeating whole
// pixels: blending would mix the transparent colour into the pictures' edges.
HBITMAP LoadScaledStrip(UINT nBitmapId, int cx, int cxScaled)
{
    CBitmap source(static_cast<HBITMAP>(
        LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nBitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    BITMAP bitmap;
    if (source == nullptr || GetObjectA(source, sizeof(bitmap), &bitmap) != sizeof(bitmap) || bitmap.bmWidth < cx)
        return nullptr;
    // Leaves out a part picture at the end: with cx 16 and cxScaled 24, a strip 70 wide counts as
    // 64, four pictures, and becomes 96 wide.
    int nSourceWidth = bitmap.bmWidth / cx * cx;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = nSourceWidth / cx * cxScaled;
    info.bmiHeader.biHeight = MulDiv(bitmap.bmHeight, cxScaled, cx);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* pBits = nullptr;
    CBitmap scaled(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pBits, nullptr, 0));
    if (scaled == nullptr)
        return nullptr;
    {
        CMemoryDC sourceDC(source), scaledDC(scaled);
        if (!sourceDC.IsValid() || !scaledDC.IsValid())
            return nullptr;
        SetStretchBltMode(scaledDC, COLORONCOLOR);
        if (!StretchBlt(scaledDC, 0, 0, info.bmiHeader.biWidth, info.bmiHeader.biHeight, sourceDC, 0, 0, nSourceWidth,
                        bitmap.bmHeight, SRCCOPY))
            return nullptr;
    }
    return scaled.Detach();
}
} // namespace

int CListCtrl::InsertColumn(int nCol, const char* pszHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = nFormat;
    column.cx = nWidth;
    column.pszText = const_cast<char*>(pszHeading);
    column.iSubItem = nSubItem;
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNA, nCol, reinterpret_cast<LPARAM>(&column)));
}

// Returns the row's index, or -1 on failure; in a sorting list it can differ from nItem.
int CListCtrl::InsertItem(int nItem, const char* pszText, int nImage, LPARAM lParam)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = nItem;
    item.pszText = const_cast<char*>(pszText);
    item.iImage = nImage;
    item.lParam = lParam;
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const char* pszText)
{
    LVITEMA item = {};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<char*>(pszText);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, nItem, reinterpret_cast<LPARAM>(&item)));
}

// Gives at most 1023 bytes; the zero-filled buffer yields an empty string when the control writes
// nothing.
std::string CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    std::vector<char> buffer(1024);
    LVITEMA item = {};
    item.iSubItem = nSubItem;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    SendMessage(LVM_GETITEMTEXTA, nItem, reinterpret_cast<LPARAM>(&item));
    return buffer.data();
}

// Changes picture and state in one message; state bits outside nStateMask keep their value.
BOOL CListCtrl::SetItemImage(int nItem, int nImage, UINT nState, UINT nStateMask)
{
    LVITEMA item = {};
    item.mask = LVIF_IMAGE | LVIF_STATE;
    item.iItem = nItem;
    item.iImage = nImage;
    item.state = nState;
    item.stateMask = nStateMask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

// With nItem -1 the control applies the change to every row.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nStateMask)
{
    LVITEMA item = {};
    item.state = nState;
    item.stateMask = nStateMask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, nItem, reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::GetItemData(int nItem, LPARAM* plParam) const
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    if (!SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return FALSE;
    *plParam = item.lParam;
    return TRUE;
}

// Each name needs its closing ';': "Name;Size;" gives two columns, "Name;Size" only the first.
// pWidths must hold a width for each column made.
void CListCtrl::InsertColumns(const std::string& names, const int* pWidths, int nColumns)
{
    DeleteAllItems();
    const char* p = names.c_str();
    for (int nColumn = 0; *p != '\0' && nColumn < nColumns; ++nColumn)
    {
        const char* pEnd = FindCharMultiByte(p, ';');
        if (pEnd == nullptr)
            break;
        std::string name(p, pEnd - p);
        InsertColumn(nColumn, name.c_str(), LVCFMT_LEFT, pWidths[nColumn], nColumn);
        p = pEnd + 1;
    }
}

// Leaves room for the scroll bar even when none shows: a control 500 wide with a 17-pixel bar
// gives 500 - 17 - 5 = 478.
int CListCtrl::GetColumnSpace() const
{
    RECT rect;
    GetWindowRect(&rect);
    return rect.right - rect.left - GetSystemMetrics(SM_CXVSCROLL) - kColumnMargin;
}

// Keeps the arguments so that WindowProc can have the list made again at another DPI.
void CListCtrl::LoadSmallImages(UINT nBitmapId, int nFirstOverlay, int nOverlays)
{
    m_nImagesId = nBitmapId;
    m_nFirstOverlay = nFirstOverlay;
    m_nOverlays = nOverlays;
    MakeSmallImages();
}

// Builds the new list aside, so a failure to make it leaves the control with the pictures it had.
// At 144 DPI a picture is 16 * 144 / 96 = 24 pixels wide.
void CListCtrl::MakeSmallImages()
{
    CImageList images;
    int cxImage = ScaleToDpi(kImageWidth, GetWindowDpi(m_hWnd));
    BOOL bMade = FALSE;
    if (cxImage == kImageWidth)
    {
        bMade = images.Create(AfxGetResourceHandle(), m_nImagesId, kImageWidth, 0, kMagenta);
    }
    else
    {
        CBitmap strip(LoadScaledStrip(m_nImagesId, kImageWidth, cxImage));
        bMade = strip != nullptr && images.CreateMasked(strip, cxImage, cxImage, kMagenta);
    }
    if (!bMade)
        return;
    // Overlays count from 1: with m_nFirstOverlay 5 and m_nOverlays 2, pictures 5 and 6 become
    // overlays 1 and 2.
    for (int nOverlay = 1; nOverlay <= m_nOverlays; ++nOverlay)
        images.SetOverlayImage(m_nFirstOverlay + nOverlay - 1, nOverlay);
    // The control holds the new list before the old one goes.
    SetImageList(images, LVSIL_SMALL);
    // Empties images, so its destructor does not destroy the list now in use.
    m_smallImages.Attach(images);
}

LRESULT CListCtrl::WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // The control goes first, as its own painting would cover the notice.
    LRESULT lResult = DefWindowProc(uMsg, wParam, lParam);
    if (uMsg == kWmDpiChangedAfterParent && m_nImagesId != 0)
        MakeSmallImages();
    if (uMsg == WM_PAINT)
    {
        std::string notice = GetNotice();
        if (!notice.empty())
            PaintNotice(notice);
    }
    return lResult;
}

// Draws with GetDC, not BeginPaint, as the control has already validated its update region in
// WM_PAINT.
void CListCtrl::PaintNotice(const std::string& text)
{
    COLORREF crText = GetSysColor(COLOR_WINDOWTEXT);
    COLORREF crBack = GetSysColor(COLOR_WINDOW);
    HDC hDC = GetDC(m_hWnd);
    int nSaved = SaveDC(hDC);

    RECT rect;
    GetWindowRect(&rect);
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    HWND hHeader = GetHeaderCtrl();
    RECT rcHeader;
    if (hHeader != nullptr && Header_GetItemRect(hHeader, 0, &rcHeader))
        rect.top += rcHeader.bottom;
    RECT rcLast;
    int nCount = static_cast<int>(SendMessage(LVM_GETITEMCOUNT));
    // The last row counts only when it ends below the header: with the header ending at 24 and the
    // row at 90, the notice starts at 90 + 10 = 100.
    if (nCount > 0 && ListView_GetItemRect(m_hWnd, nCount - 1, &rcLast, LVIR_BOUNDS) && rcLast.bottom > rect.top)
        rect.top = rcLast.bottom;
    rect.top += kNoticeGap;

    SetTextColor(hDC, crText);
    SetBkColor(hDC, crBack);
    HBRUSH hBrush = CreateSolidBrush(crBack);
    FillRect(hDC, &rect, hBrush);
    // The control's font is the dialog's, which the system makes for the window's DPI; the stock font is not.
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    SelectObject(hDC, hFont != nullptr ? static_cast<HGDIOBJ>(hFont) : GetStockObject(ANSI_VAR_FONT));
    DrawTextOfCodePage(hDC, text, &rect, DT_CENTER | DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX);

    // Takes the font out of the device context and restores its colours before release.
    RestoreDC(hDC, nSaved);
    ReleaseDC(m_hWnd, hDC);
    DeleteObject(hBrush);
}

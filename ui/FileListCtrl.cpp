#include "ui/FileListCtrl.h"

#include "engine/Platform.h"
#include "framework/App.h"
#include "framework/Menu.h"
#include "framework/Strings.h"
#include "resource.h"

#include <windowsx.h>

namespace
{
const COLORREF kMagenta = RGB(255, 0, 255);

HWND GetMainWindow()
{
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->GetMainWindow() : nullptr;
}

std::string GetTargetText(const CFileEntry* pEntry)
{
    return pEntry->m_strTarget.empty() ? LoadStdString(IDS_NO_TARGET) : pEntry->m_strTarget;
}
} // namespace

CFileListCtrl::CFileListCtrl() : m_bShowPath(FALSE)
{
}

CFileListCtrl::~CFileListCtrl() = default;

void CFileListCtrl::InitList()
{
    InsertColumns();
    if (m_imageList.Create(AfxGetResourceHandle(), IDB_FILE_IMAGES, 16, 0, kMagenta))
    {
        for (int nOverlay = 1; nOverlay <= 4; ++nOverlay)
            m_imageList.SetOverlayImage(nOverlay + 3, nOverlay);
        SetImageList(m_imageList, LVSIL_SMALL);
    }
    SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
}

void CFileListCtrl::InsertColumns()
{
    RECT rect;
    GetWindowRect(&rect);
    int nWidth = (rect.right - rect.left - GetSystemMetrics(SM_CXVSCROLL) - 5) / 2;
    std::string names = LoadStdString(IDS_FILE_COLUMNS);
    DeleteAllItems();
    const char* p = names.c_str();
    for (int nColumn = 0; *p != '\0'; ++nColumn)
    {
        const char* pEnd = FindCharMultiByte(p, ';');
        if (pEnd == nullptr)
            break;
        std::string name(p, pEnd - p);
        InsertColumn(nColumn, name.c_str(), LVCFMT_LEFT, nWidth, nColumn);
        p = pEnd + 1;
    }
}

std::string CFileListCtrl::GetSourceText(const CFileEntry* pEntry) const
{
    const std::string& source = pEntry->m_strSource;
    if (m_bShowPath)
        return source;
    const char* pSlash = FindLastCharMultiByte(source.c_str(), '\\');
    return pSlash ? std::string(pSlash + 1) : source;
}

int CFileListCtrl::SetShowPath(BOOL bShow)
{
    m_bShowPath = bShow;
    for (int nItem = 0; nItem < GetItemCount(); ++nItem)
    {
        CFileEntry* pEntry = GetEntry(nItem);
        if (pEntry != nullptr)
            SetItemText(nItem, 0, GetSourceText(pEntry).c_str());
    }
    return GetItemCount();
}

int CFileListCtrl::InsertEntry(CFileEntry* pEntry)
{
    int nItem = InsertItem(GetItemCount(), GetSourceText(pEntry).c_str(), pEntry->GetImageIndex(),
                           reinterpret_cast<LPARAM>(pEntry));
    if (nItem < 0)
        return -1;
    SetItemText(nItem, 1, GetTargetText(pEntry).c_str());
    pEntry->m_bInList = TRUE;
    return nItem;
}

void CFileListCtrl::UpdateEntry(int nItem, CFileEntry* pEntry)
{
    SetItemText(nItem, 0, GetSourceText(pEntry).c_str());
    SetItemText(nItem, 1, GetTargetText(pEntry).c_str());
}

void CFileListCtrl::UpdateEntryImage(int nItem, CFileEntry* pEntry)
{
    SetItemImage(nItem, pEntry->GetImageIndex(), INDEXTOOVERLAYMASK(pEntry->GetOverlayIndex()), LVIS_OVERLAYMASK);
}

CFileEntry* CFileListCtrl::GetEntry(int nItem) const
{
    LPARAM lParam = 0;
    if (nItem < 0 || nItem >= GetItemCount() || !GetItemData(nItem, &lParam))
        return nullptr;
    return reinterpret_cast<CFileEntry*>(lParam);
}

BOOL CFileListCtrl::HasEntry(const char* pszSource, const char* pszTarget) const
{
    for (int nItem = 0; nItem < GetItemCount(); ++nItem)
    {
        CFileEntry* pEntry = GetEntry(nItem);
        if (pEntry != nullptr && pEntry->IsSameOperation(pszSource, pszTarget))
            return TRUE;
    }
    return FALSE;
}

int CFileListCtrl::RemoveSelected()
{
    int nCount = 0;
    for (int nItem; (nItem = GetNextItem(-1, LVNI_SELECTED)) >= 0; ++nCount)
    {
        if (!DeleteItem(nItem))
            break;
    }
    return nCount;
}

int CFileListCtrl::SelectAll()
{
    for (int nItem = 0; nItem < GetItemCount(); ++nItem)
        SetItemState(nItem, LVIS_SELECTED, LVIS_SELECTED);
    return GetItemCount();
}

BOOL CFileListCtrl::OnReflectedMessage(UINT uMsg, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    if (uMsg != WM_NOTIFY)
        return FALSE;
    NMHDR* pHeader = reinterpret_cast<NMHDR*>(lParam);
    if (pHeader->code != LVN_DELETEITEM)
        return FALSE;
    OnDeleteItem(reinterpret_cast<NMLISTVIEW*>(lParam), pResult);
    return TRUE;
}

void CFileListCtrl::OnDeleteItem(NMLISTVIEW* pInfo, LRESULT* pResult)
{
    delete reinterpret_cast<CFileEntry*>(pInfo->lParam);
    *pResult = 0;
}

LRESULT CFileListCtrl::WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
    case WM_PAINT:
    {
        LRESULT lResult = DefWindowProc(uMsg, wParam, lParam);
        OnPaint();
        return lResult;
    }
    case WM_CONTEXTMENU:
        OnContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    default:
        return DefWindowProc(uMsg, wParam, lParam);
    }
}

void CFileListCtrl::OnPaint()
{
    if (GetItemCount() <= 0)
        PaintEmptyNotice(LoadStdString(IDS_EMPTY_FILE_LIST));
}

void CFileListCtrl::OnContextMenu(POINT point)
{
    int nItem = GetNextItem(-1, LVNI_SELECTED);
    if (nItem >= 0)
    {
        CFileEntry* pEntry = GetEntry(nItem);
        if (pEntry != nullptr)
            pEntry->TrackContextMenu(point, GetMainWindow());
        return;
    }
    CMenu menu;
    if (menu.Load(AfxGetResourceHandle(), IDR_NO_SELECTION_MENU))
        TrackPopup(menu.GetSubMenu(0), point, GetMainWindow());
}

void CFileEntry::TrackContextMenu(POINT point, HWND hOwner) const
{
    CMenu menu;
    if (!menu.Load(AfxGetResourceHandle(), IDR_ENTRY_MENU))
        return;
    HMENU hPopup = menu.GetSubMenu(0);
    if (hPopup == nullptr)
        return;
    SetMenuDefaultItem(hPopup, ID_EDIT, FALSE);
    // Process inspection needs the NT line's process-status library.
    BOOL bNT = IsWindowsNT();
    if (!bNT || m_strSource.empty())
        EnableMenuItem(hPopup, ID_SOURCE_PROCESSES, MF_BYCOMMAND | MF_GRAYED);
    if (!bNT || m_strTarget.empty())
        EnableMenuItem(hPopup, ID_TARGET_PROCESSES, MF_BYCOMMAND | MF_GRAYED);
    TrackPopup(hPopup, point, hOwner);
}

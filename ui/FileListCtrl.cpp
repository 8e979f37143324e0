#include "ui/FileListCtrl.h"

#include "engine/Platform.h"
#include "framework/App.h"
#include "framework/Menu.h"
#include "framework/Strings.h"
#include "resource.h"

#include <windowsx.h>

#include <new>

namespace
{
HWND GetMainWindow()
{
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->GetMainWindow() : nullptr;
}
} // namespace

CFileListCtrl::CFileListCtrl() : m_bShowPath(FALSE)
{
}

CFileListCtrl::~CFileListCtrl() = default;

void CFileListCtrl::InitList()
{
    int nWidth = GetColumnSpace() / 2;
    const int widths[] = {nWidth, nWidth};
    InsertColumns(LoadStdString(IDS_FILE_COLUMNS), widths, 2);
    // Pictures 4 to 7 are the outcomes drawn over a row's picture.
    LoadSmallImages(IDB_FILE_IMAGES, 4, 4);
    SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
}

std::string CFileListCtrl::GetTargetText(const CFileEntry* pEntry)
{
    if (!pEntry->m_strTarget.empty())
        return NameForDisplay(pEntry->m_strTarget);
    // Loaded once: a folder's delete entries would each read the string table.
    if (m_strNoTarget.empty())
        m_strNoTarget = LoadStdString(IDS_NO_TARGET);
    return m_strNoTarget;
}

std::string CFileListCtrl::GetSourceText(const CFileEntry* pEntry) const
{
    std::string source = NameForDisplay(pEntry->m_strSource);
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
    // Made first: a row that could not be indexed could not be found.
    std::unordered_multimap<std::string, CFileEntry*>::iterator source;
    try
    {
        source = m_sources.emplace(FoldCaseMultiByte(pEntry->m_strSource.c_str()), pEntry);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
    int nItem = InsertItem(GetItemCount(), GetSourceText(pEntry).c_str(), pEntry->GetImageIndex(),
                           reinterpret_cast<LPARAM>(pEntry));
    if (nItem < 0)
    {
        m_sources.erase(source);
        return -1;
    }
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
    // The index answers only while every row came through InsertEntry; it gives the scan's answer, since an
    // entry equal to the request has a source of the same key and the entry itself decides.
    if (m_sources.size() == static_cast<size_t>(GetItemCount()))
    {
        auto range = m_sources.equal_range(FoldCaseMultiByte(pszSource ? pszSource : ""));
        for (auto it = range.first; it != range.second; ++it)
        {
            if (it->second->IsSameOperation(pszSource, pszTarget))
                return TRUE;
        }
        return FALSE;
    }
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
    CFileEntry* pEntry = reinterpret_cast<CFileEntry*>(pInfo->lParam);
    if (pEntry != nullptr)
    {
        auto range = m_sources.equal_range(FoldCaseMultiByte(pEntry->m_strSource.c_str()));
        for (auto it = range.first; it != range.second; ++it)
        {
            if (it->second == pEntry)
            {
                m_sources.erase(it);
                break;
            }
        }
    }
    delete pEntry;
    *pResult = 0;
}

LRESULT CFileListCtrl::WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg != WM_CONTEXTMENU)
        return CListCtrl::WindowProc(uMsg, wParam, lParam);
    OnContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
}

std::string CFileListCtrl::GetNotice() const
{
    return GetItemCount() <= 0 ? LoadStdString(IDS_EMPTY_FILE_LIST) : std::string();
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

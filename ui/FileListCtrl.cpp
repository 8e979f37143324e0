/*
 * Shows the file operations as rows and owns the entries behind them. Each row that InsertEntry
 * makes carries a raw pointer to its CFileEntry, while m_entries holds the owning pointer under
 * the case-folded source. Deleting a row makes the list view send LVN_DELETEITEM, which comes back
 * through OnReflectedMessage to OnDeleteItem, and that frees the entry; so callers delete rows,
 * not entries. InitList has to run before the first insert, because the rows need its columns.
 */
#include "ui/FileListCtrl.h"

#include "framework/App.h"
#include "framework/Menu.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"
#include "ui/FileEntryUi.h"

#include <windowsx.h>

#include <new>
#include <utility>
#include <vector>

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
    // With the path hidden, C:\Temp\a.txt shows as a.txt, and a name without a backslash is shown
    // whole. The search is by character because in some double-byte code pages the second byte of
    // a character can equal a backslash.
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

int CFileListCtrl::InsertEntry(std::unique_ptr<CFileEntry> pEntry)
{
    CFileEntry* pRow = pEntry.get();
    // Indexed first: a row that could not be indexed could not be found.
    std::unordered_multimap<std::string, std::unique_ptr<CFileEntry>>::iterator owner;
    try
    {
        owner = m_entries.emplace(FoldCaseMultiByte(pRow->m_strSource.c_str()), std::move(pEntry));
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }
    int nItem = InsertItem(GetItemCount(), GetSourceText(pRow).c_str(), pRow->GetImageIndex(),
                           reinterpret_cast<LPARAM>(pRow));
    if (nItem < 0)
    {
        // No row exists, so no LVN_DELETEITEM will come to free this entry; it has to leave the
        // index here.
        m_entries.erase(owner);
        return -1;
    }
    SetItemText(nItem, 1, GetTargetText(pRow).c_str());
    return nItem;
}

BOOL CFileListCtrl::InsertEntries(CEntryArray entries)
{
    BOOL bResult = TRUE;
    WithRedrawOff([&] {
        for (std::unique_ptr<CFileEntry>& pEntry : entries)
        {
            if (InsertEntry(std::move(pEntry)) < 0)
            {
                bResult = FALSE;
                break;
            }
        }
    });
    return bResult;
}

RunOutcome CFileListCtrl::RunEntries(BOOL bAllowDowngrade)
{
    // The two vectors run in parallel because a row without an entry is skipped: with rows 0, 1
    // and 2 and no entry in row 1, items is {0, 2}, and outcome i = 1 updates row 2. Rows must not
    // be added or removed during the run, or the saved indexes and pointers go stale.
    std::vector<CFileEntry*> entries;
    std::vector<int> items;
    for (int nItem = 0; nItem < GetItemCount(); ++nItem)
    {
        CFileEntry* pEntry = GetEntry(nItem);
        if (pEntry == nullptr)
            continue;
        entries.push_back(pEntry);
        items.push_back(nItem);
    }
    RunOutcome outcome;
    // The dialog does not repaint during the run anyway; drawing each row's new picture as it changes is what
    // costs the time.
    WithRedrawOff([&] {
        outcome = ExecuteAll(entries, bAllowDowngrade, [&](size_t i) { UpdateEntryImage(items[i], entries[i]); });
    });
    return outcome;
}

// Turning redraw back on paints nothing by itself, hence the InvalidateRect. The flag is not
// counted, so a nested call would switch drawing on again before the outer work ends.
void CFileListCtrl::WithRedrawOff(const std::function<void()>& work)
{
    SendMessage(WM_SETREDRAW, FALSE);
    work();
    SendMessage(WM_SETREDRAW, TRUE);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// m_entries keeps the entry under the key it was inserted with, so an edit must not change the
// source: OnDeleteItem would look under the new key and miss the entry.
void CFileListCtrl::UpdateEntry(int nItem, CFileEntry* pEntry)
{
    SetItemText(nItem, 0, GetSourceText(pEntry).c_str());
    SetItemText(nItem, 1, GetTargetText(pEntry).c_str());
}

void CFileListCtrl::UpdateEntryImage(int nItem, CFileEntry* pEntry)
{
    // The macro moves the overlay index into the state bits, 1 becoming 0x100; index 0 clears an
    // overlay drawn earlier, because the mask covers those bits.
    SetItemImage(nItem, pEntry->GetImageIndex(), INDEXTOOVERLAYMASK(pEntry->GetOverlayIndex()), LVIS_OVERLAYMASK);
}

// Accepts the -1 that GetNextItem gives without a selection and answers null. The pointer is
// borrowed and dies with the row.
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
    if (m_entries.size() == static_cast<size_t>(GetItemCount()))
    {
        auto range = m_entries.equal_range(FoldCaseMultiByte(pszSource ? pszSource : ""));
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
    // The search starts over from the top because a deletion moves later rows up: with rows 1 and
    // 3 selected, row 1 goes, old row 3 is found as row 2, and the count is 2. A refused deletion
    // must end the loop, or the same row would be found again without end.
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
    const CFileEntry* pEntry = reinterpret_cast<const CFileEntry*>(pInfo->lParam);
    if (pEntry != nullptr)
    {
        auto range = m_entries.equal_range(FoldCaseMultiByte(pEntry->m_strSource.c_str()));
        for (auto it = range.first; it != range.second; ++it)
        {
            // Several entries can share a source, so the pointer picks the one whose row goes. The
            // loop stops at once, as erase has invalidated the iterator.
            if (it->second.get() == pEntry)
            {
                m_entries.erase(it);
                break;
            }
        }
    }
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
    // The first selected row decides the menu even when several are selected; the other menu is
    // for an empty selection.
    int nItem = GetNextItem(-1, LVNI_SELECTED);
    if (nItem >= 0)
    {
        CFileEntry* pEntry = GetEntry(nItem);
        if (pEntry != nullptr)
            TrackEntryContextMenu(*pEntry, point, GetMainWindow());
        return;
    }
    CMenu menu;
    if (menu.Load(AfxGetResourceHandle(), IDR_NO_SELECTION_MENU))
        TrackPopup(menu.GetSubMenu(0), point, GetMainWindow());
}

/*
 * Fills a report list with one row per use of a file or folder, as CUseFinder finds them, and acts
 * on the selected rows. m_rowUses runs beside the list, its entry at the same index as the row, so
 * rows are to be added and removed through InsertRow, RemoveRow and RemoveAllRows. Ending asks a
 * process to close, waits, and terminates it only if the user agrees. Freeing searches again and
 * closes the file's handles inside the process. The counts that a search leaves behind feed
 * GetNotice.
 */
#include "process/ProcessListCtrl.h"

#include "engine/SystemInfo.h"
#include "engine/Wow64.h"
#include "framework/App.h"
#include "framework/Handle.h"
#include "framework/Resources.h"
#include "framework/SystemCalls.h"
#include "framework/Strings.h"
#include "framework/WaitCursor.h"
#include "process/HandleScan.h"
#include "resource.h"

#include <shlwapi.h>

#include <string>

namespace
{
// How long a process has to act on WM_CLOSE before the user is asked about ending it by force.
const DWORD kCloseWaitMs = 5000;
const UINT kTerminateCode = 0xDEADBEEF;
const int kColumns = 5;
const int kKindColumn = 3;
const int kPathColumn = 4;

// Posts rather than sends, so a hung program cannot block the caller. It returns TRUE for foreign
// windows too, because FALSE would end the enumeration and make EnumWindows report failure, which
// EndProcess takes as a reason to stop.
BOOL CALLBACK PostCloseToProcessWindows(HWND hWnd, LPARAM lParam)
{
    DWORD dwProcessId = 0;
    GetWindowThreadProcessId(hWnd, &dwProcessId);
    if (dwProcessId == static_cast<DWORD>(lParam))
        PostMessageA(hWnd, WM_CLOSE, 0, 0);
    return TRUE;
}
} // namespace

void CProcessListCtrl::InitList()
{
    int nWidth = GetColumnSpace();
    // The path takes what the others leave; a long one can be scrolled to.
    const int widths[kColumns] = {nWidth / 4, nWidth / 10, nWidth / 5, nWidth / 5, nWidth / 2};
    InsertColumns(LoadStdString(IDS_PROCESS_COLUMNS) + LoadStdString(IDS_USE_COLUMNS), widths, kColumns);
    LoadSmallImages(IDB_PROCESS_IMAGES, 1, 1);
    SetExtendedStyle(LVS_EX_FULLROWSELECT);
}

int CProcessListCtrl::InsertRow(const char* pszImagePath, DWORD dwProcessId, int nKind, const std::wstring& path)
{
    // The process id travels as the row's item data, where GetProcessId reads it back.
    int nItem = InsertItem(GetItemCount(), PathFindFileNameA(pszImagePath), 0, static_cast<LPARAM>(dwProcessId));
    if (nItem < 0)
        return nItem;
    // The entry goes in at the index the list answered with, which moves the later entries just as
    // the list moved its rows. An index past the end is appended.
    m_rowUses.insert(m_rowUses.begin() + (nItem < static_cast<int>(m_rowUses.size()) ? nItem : m_rowUses.size()),
                     CRowUse{nKind, path});
    SetItemText(nItem, 1, FormatString("%d", dwProcessId).c_str());
    // The strings for the kinds have consecutive ids, in the order of the kinds' numbers, starting
    // at IDS_USE_LOADED.
    SetItemText(nItem, kKindColumn, LoadStdString(IDS_USE_LOADED + nKind).c_str());
    SetItemText(nItem, kPathColumn, WideToAnsi(path.c_str(), path.size()).c_str());
    return nItem;
}

int CProcessListCtrl::AddProcess(const char* pszImagePath, DWORD dwProcessId, HMODULE hModuleBase)
{
    int nItem = InsertRow(pszImagePath, dwProcessId, useLoaded, std::wstring());
    if (nItem < 0)
        return nItem;
    // At least eight digits; a 64-bit base above 4 GB keeps all of its own.
    SetItemText(nItem, 2,
                FormatString("0x%08I64X", static_cast<unsigned __int64>(reinterpret_cast<UINT_PTR>(hModuleBase))).c_str());
    return nItem;
}

int CProcessListCtrl::AddUse(const CFileUse& use)
{
    if (use.nKind != useLoaded)
        return InsertRow(use.strImagePath.c_str(), use.dwProcessId, use.nKind, use.wstrPath);
    int nItem = AddProcess(use.strImagePath.c_str(), use.dwProcessId, use.hModuleBase);
    if (nItem >= 0)
    {
        // InsertRow has just made this entry with an empty path, so the stored path and the shown
        // text are both filled in afterwards.
        m_rowUses[nItem].path = use.wstrPath;
        SetItemText(nItem, kPathColumn, use.strPath.c_str());
    }
    return nItem;
}

// Can set the mark but not take it away: FALSE leaves the row as it is.
void CProcessListCtrl::SetItemWarning(int nItem, BOOL bWarning)
{
    if (bWarning)
        SetItemState(nItem, INDEXTOOVERLAYMASK(1), LVIS_OVERLAYMASK);
}

// Returns 0 when there is no such row or its data cannot be read; EndProcess treats 0 as nothing
// to end.
DWORD CProcessListCtrl::GetProcessId(int nItem) const
{
    LPARAM lParam = 0;
    if (nItem < 0 || nItem >= GetItemCount() || !GetItemData(nItem, &lParam))
        return 0;
    return static_cast<DWORD>(lParam);
}

void CProcessListCtrl::Deselect(int nItem)
{
    SetItemState(nItem, 0, LVIS_SELECTED);
}

void CProcessListCtrl::RemoveRow(int nItem)
{
    // The entry goes only if the list really deleted its row; otherwise the later indices would no
    // longer match.
    if (DeleteItem(nItem) && nItem < static_cast<int>(m_rowUses.size()))
        m_rowUses.erase(m_rowUses.begin() + nItem);
}

void CProcessListCtrl::RemoveAllRows()
{
    DeleteAllItems();
    m_rowUses.clear();
}

void CProcessListCtrl::RemoveRowsOf(DWORD dwProcessId)
{
    // Goes from the last row to the first, so a removal moves only rows already visited. Counting
    // up with matches at 2 and 3, removing 2 would bring the other down to 2 and the loop would
    // step over it.
    for (int nItem = GetItemCount() - 1; nItem >= 0; --nItem)
    {
        if (GetProcessId(nItem) == dwProcessId)
            RemoveRow(nItem);
    }
}

void CProcessListCtrl::FindProcesses(const char* pszPath, BOOL bFolder)
{
    CUseFinder finder;
    // One of the two sources is enough for a search. With neither, the method returns before the
    // old rows are cleared.
    if (!finder.CanListModules() && !finder.CanListHandles())
        return;
    CWaitCursor wait;
    RemoveAllRows();
    finder.Find({{pszPath, bFolder, std::wstring()}});
    m_nDenied = finder.m_nDenied;
    m_nSkipped = finder.m_nSkipped;
    // Drawn once when the rows are all there, not once per row.
    SendMessage(WM_SETREDRAW, FALSE);
    for (const CFileUse& use : finder.m_uses)
        AddUse(use);
    SendMessage(WM_SETREDRAW, TRUE);
    // Rows added while redrawing was off have not been painted, so the whole control is
    // invalidated once it is on again.
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// The search for a selected row restarts from the top each time, because ending one process can
// remove several rows and shift the others.
void CProcessListCtrl::EndSelectedProcesses()
{
    // Every way out of EndProcess deletes the row or clears its selection, so each selected row is visited once.
    for (int nItem; (nItem = GetNextItem(-1, LVNI_SELECTED)) >= 0;)
        EndProcess(nItem);
}

void CProcessListCtrl::EndProcess(int nItem)
{
    DWORD dwProcessId = GetProcessId(nItem);
    // EnumWindows also succeeds when the process has no window at all; such a process simply uses
    // up the wait below and then gets the question.
    if (dwProcessId == 0 || !EnumWindows(PostCloseToProcessWindows, static_cast<LPARAM>(dwProcessId)))
    {
        Deselect(nItem);
        return;
    }
    std::string name = GetItemText(nItem, 0);
    CHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, dwProcessId));
    if (!process.IsValid())
    {
        RemoveRow(nItem);
        return;
    }

    DWORD dwError = 0;
    // Not MsgWaitForMultipleObjects: under Wine it also returns WAIT_OBJECT_0 + 1, even with no wake mask, as
    // soon as the window system has events for this thread, which says nothing about the process.
    switch (WaitForSingleObject(process, kCloseWaitMs))
    {
    case WAIT_OBJECT_0:
        break;
    case WAIT_TIMEOUT:
        if (ShowMessage(IDS_FORCE_END_QUESTION, MB_ICONQUESTION | MB_YESNO, name.c_str()) == IDNO)
        {
            Deselect(nItem);
            return;
        }
        // Success means that termination has been started. The rows are then removed without a
        // second wait.
        if (!SystemCalls().pfnTerminateProcess(process, kTerminateCode))
            dwError = GetLastError();
        break;
    default:
        dwError = GetLastError();
        break;
    }
    // The error code was saved before this call, since closing a handle can change the thread's
    // last error.
    process.Close();

    if (dwError == 0)
    {
        // Every use of the process went with it.
        RemoveRowsOf(dwProcessId);
        return;
    }
    // The row stays with a warning mark but must lose its selection, or EndSelectedProcesses would
    // pick it again without end.
    Deselect(nItem);
    SetItemWarning(nItem, TRUE);
    ShowMessage(IDS_END_PROCESS_FAILED, MB_ICONERROR, name.c_str(), GetSystemErrorText(dwError).c_str());
}

// The indices come out in ascending order, which FreeSelectedFiles relies on when it corrects for
// removed rows.
std::vector<int> CProcessListCtrl::SelectedOpenRows() const
{
    std::vector<int> rows;
    for (int nItem = -1; (nItem = GetNextItem(nItem, LVNI_SELECTED)) >= 0;)
    {
        if (nItem < static_cast<int>(m_rowUses.size()) && m_rowUses[nItem].nKind == useOpen)
            rows.push_back(nItem);
    }
    return rows;
}

BOOL CProcessListCtrl::HasSelectedOpenRow() const
{
    return !SelectedOpenRows().empty();
}

void CProcessListCtrl::FreeSelectedFiles()
{
    std::vector<int> rows = SelectedOpenRows();
    std::vector<std::pair<std::string, DWORD>> programs;
    for (int nItem : rows)
        programs.emplace_back(GetItemText(nItem, 0), GetProcessId(nItem));
    // No is the default button, and any answer other than Yes leaves the files alone.
    if (rows.empty() ||
        ShowMessage(IDS_FREE_QUESTION, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2, FormatProcessList(programs).c_str()) !=
            IDYES)
        return;
    CWaitCursor wait;
    int nRemoved = 0;
    for (int nSelected : rows)
    {
        // The indices were taken before any removal, so each one drops by the number of rows
        // removed so far. With rows 2, 5 and 7, freeing 2 puts the second at 4; if that one fails
        // and stays, the third is at 6.
        int nItem = nSelected - nRemoved;
        DWORD dwError = FreeFile(nItem);
        if (dwError == 0)
        {
            RemoveRow(nItem);
            ++nRemoved;
            continue;
        }
        Deselect(nItem);
        SetItemWarning(nItem, TRUE);
        ShowMessage(IDS_FREE_FAILED, MB_ICONERROR, GetItemText(nItem, 0).c_str(), GetSystemErrorText(dwError).c_str());
    }
}

DWORD CProcessListCtrl::FreeFile(int nItem)
{
    DWORD dwProcessId = GetProcessId(nItem);
    // A reference into m_rowUses, so no row may be added or removed while this method runs; the
    // caller removes the row afterwards. The index must have an entry, as those from
    // SelectedOpenRows do.
    const std::wstring& path = m_rowUses[nItem].path;
    // Named again just before: the program may have closed the file, or given its handle to another one, since
    // the listing.
    CUseFinder finder;
    finder.Find({{NameFromWide(path), FALSE, path}}, dwProcessId, FALSE);
    if (finder.m_nDenied > 0)
        return ERROR_ACCESS_DENIED;
    // A handle that could not be named might be the very one sought, so the file cannot be
    // reported as freed.
    if (finder.m_nSkipped > 0)
        return ERROR_TIMEOUT;
    CHandle process;
    for (const CFileUse& use : finder.m_uses)
    {
        if (use.nKind != useOpen)
            continue;
        // The process is opened at the first open use and kept for the rest. If the file is no
        // longer open there, nothing is opened and the result is 0, so the row goes as if it had
        // been freed.
        if (!process.IsValid())
            process.Attach(SystemCalls().pfnOpenProcess(PROCESS_DUP_HANDLE, FALSE, dwProcessId));
        if (!process.IsValid())
            return GetLastError();
        for (ULONG_PTR uHandle : use.handles)
        {
            DWORD dwError = CloseHandleIn(process, uHandle);
            // Stops at the first failure; handles closed before it stay closed, and the row
            // remains in the list.
            if (dwError != 0)
                return dwError;
        }
    }
    return 0;
}

// Builds the text from the list's present rows and the counts of the last search, one line per
// remark, and returns it empty when there is nothing to say. An empty list with two denied
// processes gives two lines: that no process was found, and how many refused.
std::string CProcessListCtrl::GetNotice() const
{
    BOOL bModules = CPsapi::IsLoaded();
    BOOL bHandles = CHandleScan::IsAvailable();
    std::string notice;
    auto addLine = [&](const std::string& line) { notice += (notice.empty() ? "" : "\n") + line; };
    if (!bModules && !bHandles)
        addLine(LoadStdString(IDS_NO_PROCESS_LISTING));
    else if (GetItemCount() <= 0)
        addLine(LoadStdString(IDS_NO_PROCESSES));
    if (bHandles && !bModules)
        addLine(LoadStdString(IDS_PSAPI_MISSING));
    // A 32-bit program on 64-bit Windows cannot read the modules of 64-bit processes.
    if (bModules && IsWow64())
        addLine(LoadStdString(IDS_PROCESSES_64BIT_HIDDEN));
    if (m_nDenied > 0)
        addLine(FormatString(LoadStdString(IDS_PROCESSES_DENIED).c_str(), m_nDenied));
    if (m_nSkipped > 0)
        addLine(FormatString(LoadStdString(IDS_HANDLES_SKIPPED).c_str(), m_nSkipped));
    return notice;
}

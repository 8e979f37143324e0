#include "process/ProcessListCtrl.h"

#include "engine/Platform.h"
#include "engine/Wow64.h"
#include "framework/App.h"
#include "framework/Handle.h"
#include "framework/SystemCalls.h"
#include "framework/Strings.h"
#include "framework/WaitCursor.h"
#include "resource.h"

#include <shlwapi.h>

#include <cstring>
#include <string>

namespace
{
const DWORD kCloseWaitMs = 5000;
const UINT kTerminateCode = 0xDEADBEEF;
const DWORD kMaxEntries = 1024;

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
    const int widths[] = {nWidth / 2, nWidth / 6, nWidth / 3};
    InsertColumns(LoadStdString(IDS_PROCESS_COLUMNS), widths, 3);
    LoadSmallImages(IDB_PROCESS_IMAGES, 1, 1);
    SetExtendedStyle(LVS_EX_FULLROWSELECT);
}

int CProcessListCtrl::AddProcess(const char* pszImagePath, DWORD dwProcessId, HMODULE hModuleBase)
{
    int nItem = InsertItem(GetItemCount(), PathFindFileNameA(pszImagePath), 0, static_cast<LPARAM>(dwProcessId));
    if (nItem < 0)
        return nItem;
    SetItemText(nItem, 1, FormatString("%d", dwProcessId).c_str());
    // At least eight digits; a 64-bit base above 4 GB keeps all of its own.
    SetItemText(nItem, 2,
                FormatString("0x%08I64X", static_cast<unsigned __int64>(reinterpret_cast<UINT_PTR>(hModuleBase))).c_str());
    return nItem;
}

void CProcessListCtrl::SetItemWarning(int nItem, BOOL bWarning)
{
    if (bWarning)
        SetItemState(nItem, INDEXTOOVERLAYMASK(1), LVIS_OVERLAYMASK);
}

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

void CProcessListCtrl::FindProcesses(const char* pszPath)
{
    if (!CPsapi::IsLoaded())
        return;
    CWaitCursor wait;
    DeleteAllItems();
    DWORD ids[kMaxEntries];
    DWORD cbNeeded = 0;
    if (!CPsapi::EnumProcesses(ids, sizeof(ids), &cbNeeded))
        return;
    DWORD nCount = (cbNeeded < sizeof(ids) ? cbNeeded : sizeof(ids)) / sizeof(DWORD);
    // Drawn once when the rows are all there, not once per row.
    SendMessage(WM_SETREDRAW, FALSE);
    for (DWORD i = 0; i < nCount; ++i)
        CheckProcess(ids[i], pszPath);
    SendMessage(WM_SETREDRAW, TRUE);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CProcessListCtrl::CheckProcess(DWORD dwProcessId, const char* pszPath)
{
    CHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, dwProcessId));
    HMODULE modules[kMaxEntries];
    DWORD cbNeeded = 0;
    if (!process.IsValid() || !CPsapi::EnumAllProcessModules(process, modules, sizeof(modules), &cbNeeded))
        return;
    DWORD nCount = (cbNeeded < sizeof(modules) ? cbNeeded : sizeof(modules)) / sizeof(HMODULE);
    char szPath[MAX_PATH];
    // Module 0 is read first; its path is kept for the row so that a match further on need not read it again.
    char szImage[MAX_PATH];
    BOOL bImage = FALSE;
    for (DWORD i = 0; i < nCount; ++i)
    {
        if (CPsapi::GetModuleFileNameEx(process, modules[i], szPath, MAX_PATH) == 0)
            continue;
        if (i == 0)
        {
            memcpy(szImage, szPath, sizeof(szImage));
            bImage = TRUE;
        }
        if (CompareNoCaseMultiByte(pszPath, szPath) == 0)
        {
            // The row shows the process's executable, whichever of its modules matched.
            if (!bImage && CPsapi::GetModuleFileNameEx(process, modules[0], szImage, MAX_PATH) == 0)
                szImage[0] = '\0';
            AddProcess(szImage, dwProcessId, modules[0]);
            break;
        }
    }
}

void CProcessListCtrl::EndSelectedProcesses()
{
    // Every way out of EndProcess deletes the row or clears its selection, so each selected row is visited once.
    for (int nItem; (nItem = GetNextItem(-1, LVNI_SELECTED)) >= 0;)
        EndProcess(nItem);
}

void CProcessListCtrl::EndProcess(int nItem)
{
    DWORD dwProcessId = GetProcessId(nItem);
    if (dwProcessId == 0 || !EnumWindows(PostCloseToProcessWindows, static_cast<LPARAM>(dwProcessId)))
    {
        Deselect(nItem);
        return;
    }
    std::string name = GetItemText(nItem, 0);
    CHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, dwProcessId));
    if (!process.IsValid())
    {
        DeleteItem(nItem);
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
        if (!SystemCalls().pfnTerminateProcess(process, kTerminateCode))
            dwError = GetLastError();
        break;
    default:
        dwError = GetLastError();
        break;
    }
    process.Close();

    if (dwError == 0)
    {
        DeleteItem(nItem);
        return;
    }
    Deselect(nItem);
    SetItemWarning(nItem, TRUE);
    ShowMessage(IDS_END_PROCESS_FAILED, MB_ICONERROR, name.c_str(), GetSystemErrorText(dwError).c_str());
}

std::string CProcessListCtrl::GetNotice() const
{
    std::string notice;
    if (GetItemCount() <= 0)
        notice = LoadStdString(CPsapi::IsLoaded() ? IDS_NO_PROCESSES : IDS_PSAPI_MISSING);
    // A 32-bit program on 64-bit Windows cannot read the modules of 64-bit processes: it says so below the rows.
    if (CPsapi::IsLoaded() && IsWow64())
        notice += (notice.empty() ? "" : "\n") + LoadStdString(IDS_PROCESSES_64BIT_HIDDEN);
    return notice;
}

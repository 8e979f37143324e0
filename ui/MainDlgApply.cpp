#include "ui/MainDlg.h"

#include "engine/PendingRegistry.h"
#include "engine/Platform.h"
#include "engine/Restart.h"
#include "framework/StdioFile.h"
#include "resource.h"

#include <cstdio>

void CMainDlg::OnOK()
{
    int nCount = m_list.GetItemCount();
    for (int nItem = 0; nItem < nCount; ++nItem)
    {
        CFileEntry* pEntry = m_list.GetEntry(nItem);
        if (pEntry != nullptr && !pEntry->IsDone() && pEntry->m_bProtected)
        {
            if (ShowMessage(IDS_PROTECTED_QUESTION, MB_ICONQUESTION | MB_YESNO) != IDYES)
                return;
            break;
        }
    }

    // No second Apply, add or close may start from the messages that the boxes below pump.
    m_btnAdd.EnableWindow(FALSE);
    m_btnApply.EnableWindow(FALSE);
    m_btnClose.EnableWindow(FALSE);

    int nSucceeded = 0, nFailed = 0, nDelayed = 0;
    {
        // From clearing the system's list to registering the last row again, no other run may change it.
        CPendingListLock lock;
        ClearPendingOperations();
        m_bPendingLoaded = 0;
        // The dialog does not repaint during the run anyway; drawing each row's new picture as it changes is
        // what costs the time.
        m_list.SendMessage(WM_SETREDRAW, FALSE);
        for (int nItem = 0; nItem < m_list.GetItemCount(); ++nItem)
        {
            CFileEntry* pEntry = m_list.GetEntry(nItem);
            if (pEntry == nullptr || pEntry->IsDone())
                continue;
            switch (pEntry->Execute(m_bDowngrade))
            {
            case statusFailed:
            case statusNoDowngrade:
                ++nFailed;
                break;
            case statusReplaced:
            case statusMoved:
            case statusDeleted:
                ++nSucceeded;
                break;
            case statusDelayed:
                ++nDelayed;
                break;
            }
            m_list.UpdateEntryImage(nItem, pEntry);
        }
        m_list.SendMessage(WM_SETREDRAW, TRUE);
        InvalidateRect(m_list, nullptr, TRUE);
    }

    if (m_list.GetItemCount() > 0)
    {
        if (nFailed > 0)
            ShowMessage(IDS_SUMMARY_FAILED, MB_ICONERROR, nSucceeded, nFailed);
        else if (nSucceeded > 0)
            ShowMessage(IDS_SUMMARY_SUCCEEDED, MB_ICONINFORMATION, nSucceeded);

        if (nDelayed > 0 && ShowMessage(IDS_RESTART_QUESTION, MB_ICONQUESTION | MB_YESNO, nDelayed) == IDYES &&
            !RestartSystem())
            ShowMessage(IDS_RESTART_FAILED, MB_ICONWARNING);
    }

    WriteLog();

    m_btnAdd.EnableWindow(TRUE);
    m_bApplied = 1;
    m_btnClose.EnableWindow(TRUE);
    UpdateApplyButton();
    if (!m_btnApply.IsWindowEnabled())
        m_btnClose.SetFocus();

    if (m_bAutoClose)
        CDialog::OnOK();
}

std::string GetLogFilePath(const std::string& exePath)
{
    std::string path = exePath;
    for (size_t i = 0; (i = path.find(".exe", i)) != std::string::npos; i += 4)
        path.replace(i, 4, ".log");
    if (path == exePath)
        path += ".log";
    return path;
}

std::string FormatLogDate(const SYSTEMTIME& time)
{
    static const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    if (time.wDayOfWeek > 6 || time.wMonth < 1 || time.wMonth > 12)
        return std::string();
    char szDate[128];
    int n = snprintf(szDate, sizeof(szDate), "%s, %s %02u, %04u %02u:%02u:%02u", kWeekdays[time.wDayOfWeek],
                     kMonths[time.wMonth - 1], time.wDay, time.wYear, time.wHour, time.wMinute, time.wSecond);
    return n > 0 && n < static_cast<int>(sizeof(szDate)) ? szDate : std::string();
}

void CMainDlg::WriteLog()
{
    char szExe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, szExe, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    CStdioFile file;
    if (!file.Open(GetLogFilePath(szExe).c_str(),
                   CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText | CStdioFile::shareDenyWrite))
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (!file.WriteString((FormatLogDate(now) + "\n\n").c_str()))
        return;
    for (int nItem = 0; nItem < m_list.GetItemCount(); ++nItem)
    {
        CFileEntry* pEntry = m_list.GetEntry(nItem);
        if (pEntry != nullptr && !file.WriteString(pEntry->GetLogText().c_str()))
            return;
    }
}

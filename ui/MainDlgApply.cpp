#include "ui/MainDlg.h"

#include "engine/BatchRun.h"
#include "engine/FileIdentity.h"
#include "engine/Restart.h"
#include "engine/SystemInfo.h"
#include "framework/App.h"
#include "framework/Resources.h"
#include "framework/StdioFile.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"
#include "framework/WaitCursor.h"
#include "process/UseFinder.h"
#include "resource.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace
{
// Keeps windows disabled while it lives and enables them again when it goes, on every way out.
class CDisabledWindows
{
public:
    explicit CDisabledWindows(std::initializer_list<HWND> windows) : m_windows(windows)
    {
        for (HWND hWnd : m_windows)
            EnableWindow(hWnd, FALSE);
    }
    ~CDisabledWindows()
    {
        for (HWND hWnd : m_windows)
            EnableWindow(hWnd, TRUE);
    }
    CDisabledWindows(const CDisabledWindows&) = delete;
    CDisabledWindows& operator=(const CDisabledWindows&) = delete;

private:
    std::vector<HWND> m_windows;
};

// FALSE when a row to run holds a protected system file and the user does not want to go on.
bool ConfirmProtectedRows(const CFileListCtrl& list)
{
    for (int nItem = 0; nItem < list.GetItemCount(); ++nItem)
    {
        CFileEntry* pEntry = list.GetEntry(nItem);
        if (pEntry != nullptr && !pEntry->IsDone() && pEntry->m_bProtected)
            return ShowMessage(IDS_PROTECTED_QUESTION, MB_ICONQUESTION | MB_YESNO) == IDYES;
    }
    return true;
}

void ReportOutcome(const RunOutcome& outcome)
{
    if (outcome.nFailed > 0)
        ShowMessage(IDS_SUMMARY_FAILED, MB_ICONERROR, outcome.nSucceeded, outcome.nFailed);
    else if (outcome.nSucceeded > 0)
        ShowMessage(IDS_SUMMARY_SUCCEEDED, MB_ICONINFORMATION, outcome.nSucceeded);
}

// holders: the programs to close instead, where they are known.
void OfferRestart(int nDelayed, const std::string& holders)
{
    const size_t kMaxMessage = 1024;
    if (nDelayed <= 0)
        return;
    std::string text = FormatString(LoadStdString(IDS_RESTART_QUESTION).c_str(), nDelayed);
    if (!holders.empty())
        text += "\n\n" + FormatString(LoadStdString(IDS_CLOSE_TO_AVOID_RESTART).c_str(), holders.c_str());
    TruncateMultiByte(text, kMaxMessage - 1);
    if (AfxMessageBox(text.c_str(), MB_ICONQUESTION | MB_YESNO) == IDYES && !RestartSystem())
        ShowMessage(IDS_RESTART_FAILED, MB_ICONWARNING);
}

// The row waits for the restart, or failed in a way that another program's use of its file explains.
bool MayBeHeld(const CFileEntry& entry)
{
    DWORD dwError = entry.m_dwLastError;
    return entry.m_nStatus == statusDelayed ||
           (entry.m_nStatus == statusFailed &&
            (dwError == ERROR_SHARING_VIOLATION || dwError == ERROR_LOCK_VIOLATION || dwError == ERROR_ACCESS_DENIED));
}
} // namespace

void CMainDlg::OnOK()
{
    if (!ConfirmProtectedRows(m_list))
        return;
    // From clearing the system's list to registering the last row again, no other run may change it. The list is
    // rewritten from the rows, or the rows are not run: what they register would stand in it twice.
    RunOutcome outcome;
    BOOL bRun = ClearPendingList([&] {
        // No second Apply, add or close may start from the messages that the run pumps.
        CDisabledWindows buttons({m_btnAdd, m_btnApply, m_btnClose});
        m_bPendingLoaded = 0;
        outcome = m_list.RunEntries(m_bDowngrade);
    });
    if (!bRun)
        return;
    {
        // No second Apply, add or close may start from the messages that the boxes below pump.
        CDisabledWindows buttons({m_btnAdd, m_btnApply, m_btnClose});
        std::string holders = FindHolders();
        if (m_list.GetItemCount() > 0)
        {
            ReportOutcome(outcome);
            OfferRestart(outcome.nDelayed, holders);
        }
        WriteLog();
    }
    m_bApplied = 1;
    UpdateApplyButton();
    if (!m_btnApply.IsWindowEnabled())
        m_btnClose.SetFocus();
    if (m_bAutoClose)
        CDialog::OnOK();
}

std::string CMainDlg::FindHolders()
{
    m_holders.clear();
    std::vector<CUseTarget> targets;
    std::vector<const CFileEntry*> owners;
    for (int nItem = 0; nItem < m_list.GetItemCount(); ++nItem)
    {
        const CFileEntry* pEntry = m_list.GetEntry(nItem);
        if (pEntry == nullptr || !MayBeHeld(*pEntry))
            continue;
        for (const std::string& path : {pEntry->m_strSource, pEntry->m_strTarget})
        {
            if (path.empty())
                continue;
            targets.push_back({path, IsExistingFolder(path.c_str()), std::wstring()});
            owners.push_back(pEntry);
        }
    }
    if (targets.empty())
        return std::string();
    CWaitCursor wait;
    CUseFinder finder;
    finder.Find(targets);
    std::unordered_map<const CFileEntry*, std::vector<CFileUse>> uses;
    std::vector<CFileUse> delayed;
    for (const CFileUse& use : finder.m_uses)
    {
        const CFileEntry* pEntry = owners[use.nTarget];
        uses[pEntry].push_back(use);
        if (pEntry->m_nStatus == statusDelayed)
            delayed.push_back(use);
    }
    for (const auto& entry : uses)
        m_holders[entry.first] = FormatHolders(entry.second);
    return FormatHolders(delayed);
}

std::string CMainDlg::GetHolders(const CFileEntry* pEntry) const
{
    // A row removed since leaves its entry's address to a new one, which has no outcome yet.
    auto it = m_holders.find(pEntry);
    return it != m_holders.end() && MayBeHeld(*pEntry) ? it->second : std::string();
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

std::string ToLogText(const std::string& text, BOOL bUtf8)
{
    if (!bUtf8)
        return text;
    std::wstring wide = NameToWide(text);
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

namespace
{
// The executable's own path, whatever its length and its folder's names.
BOOL GetExecutablePath(std::string& path)
{
    typedef DWORD(WINAPI * PFN_GET_MODULE_FILE_NAME_W)(HMODULE hModule, LPWSTR pszPath, DWORD cchPath);
    auto pfnGetModuleFileNameW =
        IsWindowsNT() ? GetSystemProc<PFN_GET_MODULE_FILE_NAME_W>("kernel32.dll", "GetModuleFileNameW") : nullptr;
    if (pfnGetModuleFileNameW == nullptr)
    {
        char szExe[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, szExe, MAX_PATH);
        path.assign(szExe, n < MAX_PATH ? n : 0);
        return n > 0 && n < MAX_PATH;
    }
    std::wstring wide(MAX_PATH, L'\0');
    for (;;)
    {
        DWORD n = pfnGetModuleFileNameW(nullptr, &wide[0], static_cast<DWORD>(wide.size()));
        if (n == 0)
            return FALSE;
        if (n < wide.size())
        {
            path = NameFromWide(wide.c_str(), n);
            return TRUE;
        }
        if (wide.size() >= 32768)
            return FALSE;
        wide.resize(wide.size() * 2);
    }
}
} // namespace

void CMainDlg::WriteLog()
{
    std::string exe;
    if (!GetExecutablePath(exe))
        return;
    CStdioFile file;
    if (!file.Open(GetLogFilePath(exe).c_str(),
                   CStdioFile::modeCreate | CStdioFile::modeWrite | CStdioFile::typeText | CStdioFile::shareDenyWrite))
        return;
    // On the NT line in UTF-8 with its byte-order mark, which every Notepad of that line reads as such, so that a
    // name shows whole whatever the code page. Notepad on 9x/Me reads the ANSI code page only.
    BOOL bUtf8 = IsWindowsNT();
    if (bUtf8 && !file.WriteString("\xEF\xBB\xBF"))
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (!file.WriteString((FormatLogDate(now) + "\n\n").c_str()))
        return;
    for (int nItem = 0; nItem < m_list.GetItemCount(); ++nItem)
    {
        CFileEntry* pEntry = m_list.GetEntry(nItem);
        if (pEntry == nullptr)
            continue;
        std::string block = pEntry->GetLogText();
        std::string holders = GetHolders(pEntry);
        // After the status line, before the block's empty line.
        if (!holders.empty())
            block.insert(block.size() - 1, FormatString(LoadStdString(IDS_HELD_BY).c_str(), holders.c_str()) + "\n");
        if (!file.WriteString(ToLogText(block, bUtf8).c_str()))
            return;
    }
}

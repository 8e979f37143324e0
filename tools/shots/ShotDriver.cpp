// Shows the main window for a screenshot: empty, or with rows of every picture and overlay.
// Usage: shot_driver.exe empty|rows|update|rename|processes|processes-folder|about <rectangle file>
// The dialog's screen rectangle goes to the file once the window is ready, so the script can crop to it.
// The process pictures start copies of this program that stand in for programs using the demo files:
//   shot_driver.exe use open|cd <path> <ready file>
#include "engine/FileEntry.h"
#include "framework/App.h"
#include "framework/Handle.h"
#include "resource.h"
#include "process/ProcessDlg.h"
#include "ui/AboutDlg.h"
#include "ui/MainDlg.h"
#include "ui/RenameDlg.h"
#include "ui/UpdateDlg.h"

#include <commctrl.h>
#include <ole2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace
{
// One demo entry and the status it is shown with. An empty target makes it a delete entry.
struct Row
{
    const char* source;
    const char* target;
    EntryStatus nStatus;
};

// The statuses are set by hand, so nothing is really replaced, moved or deleted for the picture.
// gone.txt is a path that MakeDemoFiles does not create.
const Row kRows[] = {
    {"C:\\demo\\app.dll", "C:\\demo\\prog\\app.dll", statusReplaced},
    {"C:\\demo\\old.log", "", statusDeleted},
    {"C:\\demo\\cache", "", statusDeleted},
    {"C:\\demo\\lib.dll", "C:\\demo\\prog\\lib.dll", statusNoDowngrade},
    {"C:\\demo\\hook.dll", "C:\\demo\\prog\\hook.dll", statusDelayed},
    {"C:\\demo\\gone.txt", "", statusFailed},
    {"C:\\demo\\docs", "C:\\demo\\archive\\docs", statusNone},
    {"C:\\demo\\readme.txt", "C:\\demo\\readme.old", statusNone},
};

// Writes left, top, width and height on one line: a window from (100, 50) to (500, 350) gives "100
// 50 400 300". When the file cannot be opened, nothing is written.
void WriteRect(HWND hWnd, const std::string& file)
{
    RECT rect;
    GetWindowRect(hWnd, &rect);
    FILE* pFile = fopen(file.c_str(), "w");
    if (pFile != nullptr)
    {
        fprintf(pFile, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        fclose(pFile);
    }
}

class CShotApp : public CWinApp
{
public:
    BOOL InitInstance() override;
};

CShotApp theApp;

// Fills the list once the dialog runs, then reports where it stands.
class CShotDlg : public CMainDlg
{
public:
    BOOL m_bRows = FALSE;
    std::string m_strRectFile;

protected:
    BOOL OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        BOOL bHandled = CMainDlg::OnMessage(uMsg, wParam, lParam, pResult);
        // The base class has handled the message by now. Posting a second one, instead of calling
        // Fill here, lets the messages posted before it run first.
        if (uMsg == WM_APP + 1)
            PostMessage(WM_APP + 2);
        else if (uMsg == WM_APP + 2)
            Fill();
        return bHandled;
    }

private:
    void Fill()
    {
        if (m_bRows)
        {
            for (const Row& row : kRows)
            {
                auto pEntry = std::make_unique<CFileEntry>(row.source, row.target);
                pEntry->m_nStatus = row.nStatus;
                // The list takes the entry over in the next line, which leaves pEntry null, so the
                // plain pointer needed for the image update is taken beforehand.
                CFileEntry* pRow = pEntry.get();
                int nItem = m_list.InsertEntry(std::move(pEntry));
                // A row without a status keeps the picture it got on insertion. A negative index
                // means the row was not inserted, and then pRow must not be used.
                if (row.nStatus != statusNone && nItem >= 0)
                    m_list.UpdateEntryImage(nItem, pRow);
            }
            // Item 4 is the fifth, as indexes start at 0. The button is updated after the
            // selection so that it can reflect it.
            m_list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
            UpdateApplyButton();
        }
        // RDW_UPDATENOW paints before the call returns. The rectangle file tells the script that
        // the window is ready, so it must be written after the painting.
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        WriteRect(m_hWnd, m_strRectFile);
    }
};

// One of the smaller dialogs, reporting where it stands once it shows.
template <typename TDialog> class CShot : public TDialog
{
public:
    std::string m_strRectFile;

    // The message is posted, not sent: it is handled only after initialization has returned to the
    // dialog's message loop.
    BOOL OnInitDialog() override
    {
        BOOL bResult = TDialog::OnInitDialog();
        this->PostMessage(WM_APP + 2);
        return bResult;
    }

protected:
    BOOL OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // WM_APP + 2 stops here and does not reach the dialog itself. CAboutDlg uses WM_APP + 1
        // for its own purpose, so this number must stay different.
        if (uMsg != WM_APP + 2)
            return TDialog::OnMessage(uMsg, wParam, lParam, pResult);
        RedrawWindow(this->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        WriteRect(this->m_hWnd, m_strRectFile);
        return TRUE;
    }
};

void MakeDemoFiles()
{
    // Parents come before their subfolders, because CreateDirectoryA makes only the last part of a
    // path. A folder left from an earlier run makes the call fail, which does no harm.
    for (const char* psz : {"C:\\demo", "C:\\demo\\prog", "C:\\demo\\cache", "C:\\demo\\docs", "C:\\demo\\archive",
                            "C:\\demo\\tools"})
        CreateDirectoryA(psz, nullptr);
    for (const char* psz : {"C:\\demo\\app.dll", "C:\\demo\\old.log", "C:\\demo\\lib.dll", "C:\\demo\\hook.dll",
                            "C:\\demo\\readme.txt", "C:\\demo\\prog\\app.dll", "C:\\demo\\prog\\lib.dll",
                            "C:\\demo\\docs\\report.doc", "C:\\demo\\docs\\notes.txt"})
    {
        // CREATE_ALWAYS empties a file that already exists. The handle is closed at once, since
        // its share mode of 0 would keep the copies started later from opening the file.
        CHandle(CreateFileA(psz, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)).Close();
    }
}

// The process dialog with its first row selected, so that its buttons show as they are then.
class CProcessShot : public CShot<CProcessDlg>
{
public:
    BOOL OnInitDialog() override
    {
        // The base posts its message here, but it is handled only after this method returns, so
        // the selection below is in place before the window is painted and reported.
        BOOL bResult = CShot<CProcessDlg>::OnInitDialog();
        ListView_SetItemState(GetDlgItem(IDC_PROCESS_LIST), 0, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        return bResult;
    }
};

// A copy of this program under another name that uses a path as "use" says, until it is ended.
void StartUser(CHandle& user, const char* pszExe, const char* pszUse, const char* pszPath)
{
    char szSelf[MAX_PATH];
    GetModuleFileNameA(nullptr, szSelf, MAX_PATH);
    // FALSE lets the copy overwrite one left by an earlier run.
    CopyFileA(szSelf, pszExe, FALSE);
    const char* pszReady = "C:\\demo\\tools\\ready";
    // All copies use the same ready file. The previous one has to go before the new process
    // starts, or the wait below would end at once.
    DeleteFileA(pszReady);
    // Yields for example "C:\demo\tools\editor.exe" use open "C:\demo\docs\report.doc"
    // C:\demo\tools\ready, which is five arguments with the program name, the count InitInstance
    // checks for.
    std::string cmd = std::string("\"") + pszExe + "\" use " + pszUse + " \"" + pszPath + "\" " + pszReady;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // On failure user stays without a process, and ShowProcesses passes over it when it ends the
    // copies.
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return;
    CHandle thread(pi.hThread);
    user.Attach(pi.hProcess);
    // Waits at most 200 times 50 ms, about 10 seconds, then goes on even without the ready file.
    for (int i = 0; i < 200 && GetFileAttributesA(pszReady) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
}

// Runs in the started copy. The file handle is dropped on purpose: it stays open until the process
// ends, and its share mode lets two copies hold the same document.
int Use(const char* pszUse, const char* pszPath, const char* pszReady)
{
    if (strcmp(pszUse, "cd") == 0)
        SetCurrentDirectoryA(pszPath);
    else
        CreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // Created only once the path is in use, as StartUser takes it for the signal. Closing it lets
    // the next StartUser delete it.
    CHandle(CreateFileA(pszReady, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)).Close();
    // Does not return; the copy lives until ShowProcesses terminates it.
    Sleep(INFINITE);
    return 0;
}

// A document held open by two programs, and for the folder also a console whose current folder it is.
void ShowProcesses(const char* pszPath, const char* pszRectFile)
{
    // The files must exist before the copies open them, and the copies must run before the dialog
    // looks for them.
    MakeDemoFiles();
    CHandle users[4];
    StartUser(users[0], "C:\\demo\\tools\\editor.exe", "open", "C:\\demo\\docs\\report.doc");
    StartUser(users[1], "C:\\demo\\tools\\backup.exe", "open", "C:\\demo\\docs\\report.doc");
    StartUser(users[2], "C:\\demo\\tools\\console.exe", "cd", "C:\\demo\\docs");
    StartUser(users[3], "C:\\demo\\tools\\notes.exe", "open", "C:\\demo\\docs\\notes.txt");
    CProcessShot dlg;
    dlg.m_strRectFile = pszRectFile;
    dlg.m_strPath = pszPath;
    dlg.DoModal();
    for (CHandle& user : users)
    {
        if (user.IsValid())
            TerminateProcess(user, 0);
    }
}

BOOL CShotApp::InitInstance()
{
    SetRegistryKey(IDS_REGISTRY_KEY);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    if (__argc < 3)
        return FALSE;
    std::string mode = __argv[1];
    // Comes before the window modes, because a started copy must show no window.
    if (mode == "use" && __argc == 5)
        return Use(__argv[2], __argv[3], __argv[4]);
    if (mode == "update")
    {
        MakeDemoFiles();
        CShot<CUpdateDlg> dlg;
        dlg.m_strRectFile = __argv[2];
        dlg.m_strSource = "C:\\demo\\app.dll";
        dlg.m_strTarget = "C:\\demo\\prog\\app.dll";
        dlg.DoModal();
        return FALSE;
    }
    if (mode == "rename")
    {
        MakeDemoFiles();
        CShot<CRenameDlg> dlg;
        dlg.m_strRectFile = __argv[2];
        dlg.m_strSource = "C:\\demo\\readme.txt";
        dlg.m_strTarget = "C:\\demo\\readme.old";
        dlg.DoModal();
        return FALSE;
    }
    if (mode == "about")
    {
        CShot<CAboutDlg> dlg;
        dlg.m_strRectFile = __argv[2];
        dlg.DoModal();
        return FALSE;
    }
    if (mode == "processes" || mode == "processes-folder")
    {
        ShowProcesses(mode == "processes" ? "C:\\demo\\docs\\report.doc" : "C:\\demo\\docs", __argv[2]);
        return FALSE;
    }
    CShotDlg dlg;
    // Any mode not handled above ends up here, and all but "rows" show the empty list.
    dlg.m_bRows = strcmp(__argv[1], "rows") == 0;
    dlg.m_strRectFile = __argv[2];
    if (dlg.m_bRows)
        MakeDemoFiles();
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // dlg is a local, so the pointer to it is cleared before it goes away.
    m_pMainWnd = nullptr;
    return FALSE;
}
} // namespace

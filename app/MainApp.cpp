#include "app/MainApp.h"

#include "app/AppCommandLineInfo.h"
#include "engine/BatchRun.h"
#include "engine/FileEntry.h"
#include "engine/Platform.h"
#include "engine/Restart.h"
#include "framework/CommandLine.h"
#include "framework/Strings.h"
#include "resource.h"
#include "ui/MainDlg.h"

#include <commctrl.h>

CMainApp theApp;

namespace
{
int RunOneEntry(const std::string& source, const std::string& target, BOOL bAllowDowngrade)
{
    // A bare or relative target lies beside the source, as it does in the window.
    std::string resolved = ResolveRelativePath(GetCanonicalPath(source.c_str()).c_str(), target.c_str());
    // Left empty, a target too long to resolve would turn the run into a delete.
    if (resolved.empty() && !target.empty())
        return statusFailed;
    CFileEntry entry(source.c_str(), resolved.c_str());
    return entry.Execute(bAllowDowngrade);
}
} // namespace

CMainApp::CMainApp() : m_nExitCode(-1)
{
}

CMainApp::~CMainApp() = default;

BOOL CMainApp::InitInstance()
{
    SetRegistryKey(IDS_REGISTRY_KEY);

    CAppCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // A path that reached the program with question marks in it names another file or none: nothing is touched.
    if (!cmdInfo.m_strSource.empty() && !cmdInfo.m_bProcessList &&
        (!IsCommandLineWhole() || GetPathRefusal(cmdInfo.m_strSource.c_str()) != 0 ||
         GetPathRefusal(cmdInfo.m_strTarget.c_str()) != 0))
    {
        m_nExitCode = statusFailed;
        return FALSE;
    }

    if (cmdInfo.m_strSource.empty() && !cmdInfo.m_bProcessList)
    {
        RunInteractive();
        return FALSE;
    }
    if (cmdInfo.m_bProcessList)
    {
        m_nExitCode = RunPendingList(cmdInfo.m_bDowngrade);
    }
    else if (IsExistingFolder(cmdInfo.m_strSource.c_str()) && cmdInfo.m_strTarget.empty())
    {
        m_nExitCode = RunFolderDelete(cmdInfo.m_strSource.c_str());
    }
    else
    {
        m_nExitCode = RunOneEntry(cmdInfo.m_strSource, cmdInfo.m_strTarget, cmdInfo.m_bDowngrade);
    }
    if (m_nExitCode == statusDelayed && cmdInfo.m_bReboot)
        RestartSystem();
    return FALSE;
}

void CMainApp::RunInteractive()
{
    m_bInteractive = TRUE;
    std::string missing;
    if (!AfxLoadWindowLibraries(missing))
    {
        ReportMissingLibrary(missing.c_str());
        m_nExitCode = 1;
        return;
    }
    // The folder browser needs OLE.
    AfxOleInit();
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    CMainDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
}

int CMainApp::ExitInstance()
{
    CWinApp::ExitInstance();
    return m_nExitCode;
}

void CMainApp::ReportDialogFailure(DWORD dwError)
{
    ShowMessage(IDS_DIALOG_FAILED, MB_ICONERROR, GetSystemErrorText(dwError).c_str());
}

void CMainApp::ReportMissingLibrary(const char* pszLibrary)
{
    // A window-less run shows no message of its own, and without the window library no run can show one: the
    // text goes to the standard error handle that the caller gave, if any.
    if (m_bInteractive && LoadLibraryA("user32.dll") != nullptr)
    {
        ShowMessage(IDS_LIBRARY_MISSING, MB_ICONERROR, pszLibrary);
        return;
    }
    std::string line = FormatString(LoadStdString(IDS_LIBRARY_MISSING).c_str(), pszLibrary) + "\r\n";
    HANDLE hError = GetStdHandle(STD_ERROR_HANDLE);
    DWORD dwWritten = 0;
    if (hError != nullptr && hError != INVALID_HANDLE_VALUE)
        WriteFile(hError, line.data(), static_cast<DWORD>(line.size()), &dwWritten, nullptr);
}

void CMainApp::ReportException(BOOL bOutOfMemory)
{
    // A window-less run shows no message but the one for lack of memory.
    if (bOutOfMemory)
        ShowMessage(IDS_OUT_OF_MEMORY, MB_ICONERROR);
    else if (GetMainWindow() != nullptr)
        ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
}

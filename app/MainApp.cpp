#include "app/MainApp.h"

#include "app/AppCommandLineInfo.h"
#include "engine/BatchRun.h"
#include "engine/FileEntry.h"
#include "engine/Platform.h"
#include "engine/Restart.h"
#include "engine/RunReport.h"
#include "framework/StdHandle.h"
#include "framework/Strings.h"
#include "resource.h"
#include "ui/MainDlg.h"

#include <commctrl.h>
#include <shlwapi.h>

CMainApp theApp;

CMainApp::CMainApp() : m_nExitCode(-1)
{
}

CMainApp::~CMainApp() = default;

BOOL CMainApp::InitInstance()
{
    SetRegistryKey(IDS_REGISTRY_KEY);

    CAppCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);

    if (cmdInfo.m_bHelp)
    {
        m_nExitCode = 0;
        ShowUsage();
        return FALSE;
    }
    if (cmdInfo.m_strSource.empty() && !cmdInfo.m_bProcessList)
    {
        RunInteractive();
        return FALSE;
    }
    m_bWindowLess = TRUE;
    std::string report = RunWindowLess(cmdInfo);
    WriteStdHandle(STD_ERROR_HANDLE, WithExitCode(report, m_nExitCode) + "\n");
    if (m_nExitCode == statusDelayed && cmdInfo.m_bReboot)
        RestartSystem();
    return FALSE;
}

std::string CMainApp::RunWindowLess(const CAppCommandLineInfo& cmdInfo)
{
    RunOutcome outcome;
    if (cmdInfo.m_bProcessList)
    {
        m_nExitCode = RunPendingList(cmdInfo.m_bDowngrade, &outcome);
        return DescribePendingRun(outcome);
    }
    if (IsExistingFolder(cmdInfo.m_strSource.c_str()) && cmdInfo.m_strTarget.empty())
    {
        m_nExitCode = RunFolderDelete(cmdInfo.m_strSource.c_str(), &outcome);
        return DescribeFolderDelete(cmdInfo.m_strSource.c_str(), outcome);
    }
    CFileEntry entry(cmdInfo.m_strSource.c_str(), cmdInfo.m_strTarget.c_str());
    m_nExitCode = entry.Execute(cmdInfo.m_bDowngrade);
    return DescribeEntryResult(entry);
}

void CMainApp::ShowUsage()
{
    char szPath[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string name = n > 0 && n < MAX_PATH ? PathFindFileNameA(szPath) : "trivalen.exe";
    std::string usage = FormatString(LoadStdString(IDS_USAGE).c_str(), name.c_str()) + "\n";
    // A program started from Explorer or a shortcut has no handle to write to.
    if (!WriteStdHandle(STD_OUTPUT_HANDLE, usage) && !WriteStdHandle(STD_ERROR_HANDLE, usage))
        AfxMessageBox(usage.c_str(), MB_ICONINFORMATION | MB_OK);
}

void CMainApp::RunInteractive()
{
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

void CMainApp::ReportException(BOOL bOutOfMemory)
{
    // A window-less run shows no message but the one for lack of memory, and ends in exit code 1.
    if (m_bWindowLess)
        WriteStdHandle(STD_ERROR_HANDLE,
                       WithExitCode(LoadStdString(bOutOfMemory ? IDS_OUT_OF_MEMORY : IDS_INTERNAL_ERROR), 1) + "\n");
    if (bOutOfMemory)
        ShowMessage(IDS_OUT_OF_MEMORY, MB_ICONERROR);
    else if (GetMainWindow() != nullptr)
        ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
}

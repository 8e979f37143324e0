#include "app/MainApp.h"

#include "app/AppCommandLineInfo.h"
#include "engine/BatchRun.h"
#include "engine/FileEntry.h"
#include "engine/FileIdentity.h"
#include "engine/PathRules.h"
#include "engine/Restart.h"
#include "engine/RunReport.h"
#include "engine/SystemInfo.h"
#include "framework/CommandLine.h"
#include "framework/Path.h"
#include "framework/Resources.h"
#include "framework/StdHandle.h"
#include "framework/Strings.h"
#include "resource.h"
#include "ui/MainDlg.h"

#include <commctrl.h>

CMainApp theApp;

namespace
{
// The one message a window-less run may show: an entry could not be made for lack of memory.
void ReportOutOfMemory(const RunOutcome& outcome)
{
    if (outcome.bOutOfMemory)
        ShowMessage(IDS_OUT_OF_MEMORY, MB_ICONERROR);
}

int RunOneEntry(const std::string& source, const std::string& target, BOOL bAllowDowngrade, std::string& report)
{
    // A bare or relative target lies beside the source, as it does in the window.
    std::string resolved = ResolveRelativePath(GetCanonicalPath(source.c_str()).c_str(), target.c_str());
    // Left empty, a target too long to resolve would turn the run into a delete.
    if (resolved.empty() && !target.empty())
    {
        report = DescribeFailure(source + " -> " + target, ERROR_FILENAME_EXCED_RANGE);
        return statusFailed;
    }
    CFileEntry entry(source.c_str(), resolved.c_str());
    int nResult = entry.Execute(bAllowDowngrade);
    report = DescribeEntryResult(entry);
    return nResult;
}

// Why the paths of the command line cannot be taken, with the one refused; 0 when they can.
UINT GetCommandLineRefusal(const CAppCommandLineInfo& cmdInfo, std::string& refused)
{
    for (const std::string* pPath : {&cmdInfo.m_strSource, &cmdInfo.m_strTarget})
    {
        refused = *pPath;
        if (UINT nRefusal = GetPathRefusal(pPath->c_str()))
            return nRefusal;
    }
    // A character the code page lacks outside the paths (in a switch) is told with the source.
    refused = cmdInfo.m_strSource;
    return IsCommandLineWhole() ? 0 : IDS_NAME_NOT_SPELLED;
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
        ReportOutOfMemory(outcome);
        return DescribePendingRun(outcome);
    }
    // A path that reached the program with question marks in it names another file or none: nothing is touched.
    std::string refused;
    if (UINT nRefusal = GetCommandLineRefusal(cmdInfo, refused))
    {
        m_nExitCode = statusFailed;
        return DescribePathRefusal(refused, nRefusal);
    }
    if (IsExistingFolder(cmdInfo.m_strSource.c_str()) && cmdInfo.m_strTarget.empty())
    {
        m_nExitCode = RunFolderDelete(cmdInfo.m_strSource.c_str(), &outcome);
        ReportOutOfMemory(outcome);
        return DescribeFolderDelete(cmdInfo.m_strSource.c_str(), outcome);
    }
    std::string report;
    m_nExitCode = RunOneEntry(cmdInfo.m_strSource, cmdInfo.m_strTarget, cmdInfo.m_bDowngrade, report);
    return report;
}

void CMainApp::ShowUsage()
{
    char szPath[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string name = n > 0 && n < MAX_PATH ? FindFileName(szPath) : "trivalen.exe";
    std::string usage = FormatString(LoadStdString(IDS_USAGE).c_str(), name.c_str()) + "\n";
    // A program started from Explorer or a shortcut has no handle to write to.
    if (!WriteStdHandle(STD_OUTPUT_HANDLE, usage) && !WriteStdHandle(STD_ERROR_HANDLE, usage))
        AfxMessageBox(usage.c_str(), MB_ICONINFORMATION | MB_OK);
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
    WriteStdHandle(STD_ERROR_HANDLE, FormatString(LoadStdString(IDS_LIBRARY_MISSING).c_str(), pszLibrary) + "\n");
}

void CMainApp::ReportException(BOOL bOutOfMemory)
{
    // A window-less run shows no message but the one for lack of memory, and ends in exit code 1.
    if (!m_bInteractive)
        WriteStdHandle(STD_ERROR_HANDLE,
                       WithExitCode(LoadStdString(bOutOfMemory ? IDS_OUT_OF_MEMORY : IDS_INTERNAL_ERROR), 1) + "\n");
    if (bOutOfMemory)
        ShowMessage(IDS_OUT_OF_MEMORY, MB_ICONERROR);
    else if (GetMainWindow() != nullptr)
        ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
}

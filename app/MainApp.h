#pragma once

#include "framework/App.h"

#include <string>

class CAppCommandLineInfo;

// The application: one window-less run chosen by the command line, or the main dialog.
class CMainApp : public CWinApp
{
public:
    CMainApp();
    ~CMainApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    void ReportException(BOOL bOutOfMemory) override;
    void ReportDialogFailure(DWORD dwError) override;
    void ReportMissingLibrary(const char* pszLibrary) override;

    int m_nExitCode;

private:
    void RunInteractive();
    // Sets the exit code and returns what the run did, for its standard error.
    std::string RunWindowLess(const CAppCommandLineInfo& cmdInfo);
    void ShowUsage();

    // The main window's run: its reports are message boxes; every other run's go to the standard error handle.
    BOOL m_bInteractive = FALSE;
};

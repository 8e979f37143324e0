#pragma once

#include "framework/App.h"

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
    BOOL m_bInteractive = FALSE;
    void RunInteractive();
};

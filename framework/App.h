#pragma once

#include <windows.h>

#include <string>

class CCommandLineInfo;
class CWindow;

// Base of the program's one application object: start-up, settings key, main window and exit code.
class CWinApp
{
public:
    CWinApp();
    virtual ~CWinApp();

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    // Splits the process's command line and hands every argument to info.ParseParam.
    void ParseCommandLine(CCommandLineInfo& info) const;

    // Settings go under HKEY_CURRENT_USER\Software\<key>\<application title>.
    void SetRegistryKey(UINT nIdKey);
    void SetRegistryKey(const char* pszKey);
    UINT GetProfileInt(const char* pszSection, const char* pszEntry, int nDefault) const;
    BOOL WriteProfileInt(const char* pszSection, const char* pszEntry, int nValue) const;

    std::string m_strAppName;     // the title: string 57344 unless the application names itself
    std::string m_strRegistryKey;
    HINSTANCE m_hInstance;
    CWindow* m_pMainWnd;     // the main dialog while it runs; message boxes and dialogs are owned by it
    HWND GetMainWindow() const;

    // Called by the entry point: InitInstance, then the run's exit code from ExitInstance.
    int Run(HINSTANCE hInstance);
    // A C++ exception reached a window procedure or the entry point, where it must not go on into the system.
    // The message loops then end; bOutOfMemory tells lack of memory from the rest.
    virtual void ReportException(BOOL bOutOfMemory);
    BOOL m_bExceptionReported = FALSE;
    // A modal dialog could not be shown (DoModal returns -1); dwError is the system's error code.
    virtual void ReportDialogFailure(DWORD dwError);
    // A delay-loaded library could not be loaded when the program called into it; the program then ends.
    virtual void ReportMissingLibrary(const char* pszLibrary);
    // OLE for this thread until Run ends; it makes a hidden window, so only runs that show windows ask for it.
    BOOL OleInit();

private:
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    std::string ProfileKeyPath(const char* pszSection) const;
    BOOL m_bOleInitialized = FALSE;
};

CWinApp* AfxGetApp();
BOOL AfxOleInit();
// The window and shell libraries are delay-loaded (tools/DelayLoad.cmake): a window-less run never loads them. A run
// that shows windows loads them all before its first window, so that a missing one is refused before anything is
// done: FALSE, with that library's name, when one does not load. A call into one that cannot be loaded at that
// moment ends the program through ReportMissingLibrary, with exit code 1, instead of the exception that the
// delay-load helper would raise.
BOOL AfxLoadWindowLibraries(std::string& strMissing);
// Called inside a catch block: reports the exception being handled (once per run) and ends the message loops.
void AfxAbortOnException();
HINSTANCE AfxGetResourceHandle();

// The language of the texts the program shows: Chinese (Simplified) where the user's interface language is
// Chinese (Simplified) and the ANSI code page can show the texts (936 or UTF-8); on systems without the interface
// language (9x/Me), where the code page is 936. English (US) otherwise.
LANGID AfxChooseResourceLanguage();
// The rule above for a given interface language (0: the system cannot tell) and ANSI code page.
LANGID ChooseResourceLanguage(LANGID wUiLanguage, UINT nCodePage);
// Set once at start, before any window or message; a program that never sets it gets the choice above.
LANGID AfxGetResourceLanguage();
void AfxSetResourceLanguage(LANGID wLanguage);
// A resource of the module in exactly this language; null when the module has it in no such language.
const void* FindResourceData(HINSTANCE hInstance, LPCSTR pszType, UINT nId, LANGID wLanguage,
                             DWORD* pcbSize = nullptr);
// A resource in the resource language, else in whichever language the module has it.
const void* LoadResourceData(HINSTANCE hInstance, LPCSTR pszType, UINT nId, DWORD* pcbSize = nullptr);

std::string AfxGetAppTitle();
// A message box owned by the application's active window, application-modal, under the application's title.
int AfxMessageBox(const char* pszText, UINT nType);

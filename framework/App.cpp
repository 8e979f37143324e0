/*
 * Carries the application object from construction to exit code, and gives the rest of the program
 * message boxes, registry settings and error reports that go through it. The constructor puts the
 * object in a global pointer; Run then sets the instance, the resource language and the title
 * before InitInstance does the work and ExitInstance gives the exit code. An exception or a
 * missing delay-loaded library is passed to a virtual Report method, which does nothing unless
 * overridden.
 */
#include "framework/App.h"

#include "framework/CommandLine.h"
#include "framework/Handle.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"
#include "framework/Window.h"

#include <delayimp.h>
#include <mbctype.h>
#include <ole2.h>

#include <cstdarg>
#include <new>

namespace
{
CWinApp* g_pApp = nullptr;
const UINT kIdsAppTitle = 57344;
const int kExitCodeAborted = 1;
const char* const kWindowLibraries[] = {"user32.dll", "gdi32.dll",   "comctl32.dll", "comdlg32.dll",
                                        "shell32.dll", "shlwapi.dll", "ole32.dll"};

// Starts from the main window, else the calling thread's active one, and moves on to its last
// active popup, so that a message box opens over a dialog already on screen. Null, for a box
// without an owner, when there is neither.
HWND GetSafeOwner()
{
    CWinApp* pApp = AfxGetApp();
    HWND hWnd = pApp ? pApp->GetMainWindow() : nullptr;
    if (hWnd == nullptr || !IsWindow(hWnd))
        hWnd = GetActiveWindow();
    if (hWnd != nullptr)
        hWnd = GetLastActivePopup(hWnd);
    return hWnd;
}

// The delay-load helper calls this for a library that does not load and for a function not found
// in one; both are reported under the library's name. It does not return, so the failed call is
// not resumed and the end of Run is not reached.
FARPROC WINAPI OnDelayLoadFailure(unsigned, PDelayLoadInfo pInfo)
{
    // The report may itself call into the library that is missing.
    static bool bReporting = false;
    if (!bReporting && g_pApp != nullptr)
    {
        bReporting = true;
        g_pApp->ReportMissingLibrary(pInfo->szDll);
    }
    ExitProcess(kExitCodeAborted);
}

} // namespace

CWinApp::CWinApp() : m_hInstance(nullptr), m_pMainWnd(nullptr)
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // An object constructed later has taken over the pointer and must keep it.
    if (g_pApp == this)
        g_pApp = nullptr;
}

HWND CWinApp::GetMainWindow() const
{
    return m_pMainWnd ? static_cast<HWND>(*m_pMainWnd) : nullptr;
}

BOOL CWinApp::InitInstance()
{
    return FALSE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run(HINSTANCE hInstance)
{
    m_hInstance = hInstance;
    // The language comes before the title, which may be read from the string resources below.
    AfxSetResourceLanguage(AfxChooseResourceLanguage());
    // Path comparisons and switch matching go by the ANSI code page's lead bytes.
    _setmbcp(_MB_CP_ANSI);
    if (m_strAppName.empty())
        m_strAppName = LoadStdString(kIdsAppTitle);
    BOOL bAborted = FALSE;
    try
    {
        if (InitInstance())
        {
            // This program's runs all end inside InitInstance; there is no message loop of the application's own.
        }
    }
    catch (...)
    {
        // Has to be called inside the handler, since it rethrows the current exception to learn
        // its type.
        AfxAbortOnException();
        bAborted = TRUE;
    }
    // Runs after an exception too, but its code is then replaced by 1. OLE is still up here and is
    // closed afterwards.
    int nExitCode = ExitInstance();
    if (bAborted)
        nExitCode = kExitCodeAborted;
    if (m_bOleInitialized)
        OleUninitialize();
    m_bOleInitialized = FALSE;
    return nExitCode;
}

void CWinApp::ReportException(BOOL)
{
}

void CWinApp::ReportDialogFailure(DWORD)
{
}

void CWinApp::ReportMissingLibrary(const char*)
{
}

BOOL CWinApp::OleInit()
{
    // A failure leaves the flag FALSE, so the next call tries again. After a success no further
    // call reaches OleInitialize, and the single OleUninitialize in Run balances it.
    if (!m_bOleInitialized)
        m_bOleInitialized = SUCCEEDED(OleInitialize(nullptr));
    return m_bOleInitialized;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const
{
    ::ParseCommandLine(info, GetCommandLineA());
}

void CWinApp::SetRegistryKey(UINT nIdKey)
{
    SetRegistryKey(LoadStdString(nIdKey).c_str());
}

void CWinApp::SetRegistryKey(const char* pszKey)
{
    m_strRegistryKey = pszKey ? pszKey : "";
}

LONG CWinApp::OpenProfileKey(const char* pszSection, BOOL bWrite, CRegKey& key) const
{
    // Without a key name, reads give their default and writes return FALSE.
    if (m_strRegistryKey.empty())
        return ERROR_FILE_NOT_FOUND;
    // Key "Key", title "Tool" and section "Options" give Software\Key\Tool\Options. Writing
    // creates the path when it is missing; reading does not.
    std::string path = "Software\\" + m_strRegistryKey + "\\" + AfxGetAppTitle() + "\\" + pszSection;
    return bWrite ? key.Create(HKEY_CURRENT_USER, path.c_str(), KEY_SET_VALUE)
                  : key.Open(HKEY_CURRENT_USER, path.c_str(), KEY_QUERY_VALUE);
}

UINT CWinApp::GetProfileInt(const char* pszSection, const char* pszEntry, int nDefault) const
{
    CRegKey key;
    if (OpenProfileKey(pszSection, FALSE, key) != ERROR_SUCCESS)
        return nDefault;
    DWORD dwType = 0, dwValue = 0, cbValue = sizeof(dwValue);
    LONG lResult = RegQueryValueExA(key, pszEntry, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbValue);
    // A value of another type or size counts as absent: a string "5" gives nDefault, not 5.
    if (lResult != ERROR_SUCCESS || dwType != REG_DWORD || cbValue != sizeof(dwValue))
        return nDefault;
    return dwValue;
}

BOOL CWinApp::WriteProfileInt(const char* pszSection, const char* pszEntry, int nValue) const
{
    CRegKey key;
    if (OpenProfileKey(pszSection, TRUE, key) != ERROR_SUCCESS)
        return FALSE;
    // Negative numbers keep their bits: -1 is stored as 4294967295, which GetProfileInt returns as
    // a UINT and a cast to int turns back into -1.
    DWORD dwValue = static_cast<DWORD>(nValue);
    return RegSetValueExA(key, pszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(dwValue)) ==
           ERROR_SUCCESS;
}

extern "C"
{
PfnDliHook __pfnDliFailureHook2 = OnDelayLoadFailure;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

void AfxAbortOnException()
{
    BOOL bOutOfMemory = FALSE;
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        bOutOfMemory = TRUE;
    }
    catch (...)
    {
    }
    // The report's own message loop may meet the next exception; that one is not reported again.
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && !pApp->m_bExceptionReported)
    {
        pApp->m_bExceptionReported = TRUE;
        // Short of memory, the report itself may fail; it must not throw out of here either.
        try
        {
            pApp->ReportException(bOutOfMemory);
        }
        catch (...)
        {
        }
    }
    // Posted for a later exception as well, so the loops end even when nothing more is reported.
    PostQuitMessage(kExitCodeAborted);
}

BOOL AfxLoadWindowLibraries(std::string& strMissing)
{
    for (const char* pszName : kWindowLibraries)
    {
        // Kept loaded, as imported libraries are; the delay-load helper finds them by the same name.
        if (LoadLibraryA(pszName) == nullptr)
        {
            strMissing = pszName;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL AfxOleInit()
{
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr && pApp->OleInit();
}

std::string AfxGetAppTitle()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && !pApp->m_strAppName.empty())
        return pApp->m_strAppName;
    return LoadStdString(kIdsAppTitle);
}

int AfxMessageBox(const char* pszText, UINT nType)
{
    return MessageBoxA(GetSafeOwner(), pszText, AfxGetAppTitle().c_str(), nType | MB_APPLMODAL);
}

// The arguments must match the format specifiers of string nId in whichever language is loaded, as
// nothing here checks them. Returns the button pressed, as MessageBoxA does.
int ShowMessage(UINT nId, UINT nType, ...)
{
    const size_t kMaxMessage = 1024;
    std::string format = LoadStdString(nId);
    va_list args;
    va_start(args, nType);
    std::string text = FormatStringV(format.c_str(), args);
    va_end(args);
    TruncateMultiByte(text, kMaxMessage - 1);
    return AfxMessageBox(text.c_str(), nType);
}

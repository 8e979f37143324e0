#include "framework/App.h"

#include "framework/CommandLine.h"
#include "framework/Handle.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"
#include "framework/Window.h"

#include <delayimp.h>
#include <mbctype.h>
#include <ole2.h>

#include <new>

namespace
{
CWinApp* g_pApp = nullptr;
const UINT kIdsAppTitle = 57344;
const int kExitCodeAborted = 1;
LANGID g_wResourceLanguage = 0;
const char* const kWindowLibraries[] = {"user32.dll", "gdi32.dll",   "comctl32.dll", "comdlg32.dll",
                                        "shell32.dll", "shlwapi.dll", "ole32.dll"};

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

const void* LockedResource(HINSTANCE hInstance, HRSRC hResource, DWORD* pcbSize)
{
    // A loaded resource stays mapped as long as its module; there is nothing to free.
    HGLOBAL hData = hResource ? LoadResource(hInstance, hResource) : nullptr;
    const void* pData = hData ? LockResource(hData) : nullptr;
    if (pData != nullptr && pcbSize != nullptr)
        *pcbSize = SizeofResource(hInstance, hResource);
    return pData;
}
} // namespace

CWinApp::CWinApp() : m_hInstance(nullptr), m_pMainWnd(nullptr)
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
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
        AfxAbortOnException();
        bAborted = TRUE;
    }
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

std::string CWinApp::ProfileKeyPath(const char* pszSection) const
{
    return "Software\\" + m_strRegistryKey + "\\" + AfxGetAppTitle() + "\\" + pszSection;
}

UINT CWinApp::GetProfileInt(const char* pszSection, const char* pszEntry, int nDefault) const
{
    if (m_strRegistryKey.empty())
        return nDefault;
    CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, ProfileKeyPath(pszSection).c_str(), KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return nDefault;
    DWORD dwType = 0, dwValue = 0, cbValue = sizeof(dwValue);
    LONG lResult = RegQueryValueExA(key, pszEntry, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbValue);
    if (lResult != ERROR_SUCCESS || dwType != REG_DWORD || cbValue != sizeof(dwValue))
        return nDefault;
    return dwValue;
}

BOOL CWinApp::WriteProfileInt(const char* pszSection, const char* pszEntry, int nValue) const
{
    if (m_strRegistryKey.empty())
        return FALSE;
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, ProfileKeyPath(pszSection).c_str(), KEY_SET_VALUE) != ERROR_SUCCESS)
        return FALSE;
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

HINSTANCE AfxGetResourceHandle()
{
    return GetModuleHandleA(nullptr);
}

LANGID ChooseResourceLanguage(LANGID wUiLanguage, UINT nCodePage)
{
    const LANGID wChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
    const LANGID wEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    if (wUiLanguage == 0)
        return nCodePage == 936 ? wChinese : wEnglish;
    // Singapore writes the simplified characters too. The texts reach the windows through the ANSI calls, which
    // would show them as question marks under any other code page.
    BOOL bSimplified = PRIMARYLANGID(wUiLanguage) == LANG_CHINESE &&
                       (SUBLANGID(wUiLanguage) == SUBLANG_CHINESE_SIMPLIFIED ||
                        SUBLANGID(wUiLanguage) == SUBLANG_CHINESE_SINGAPORE);
    return bSimplified && (nCodePage == 936 || nCodePage == CP_UTF8) ? wChinese : wEnglish;
}

LANGID AfxChooseResourceLanguage()
{
    // Kernel32's since Windows 2000: looked up, so that the 9x/Me line, which lacks it, still starts.
    typedef LANGID(WINAPI * PFN_GET_UI_LANGUAGE)();
    auto pfnGetUiLanguage = GetSystemProc<PFN_GET_UI_LANGUAGE>("kernel32.dll", "GetUserDefaultUILanguage");
    return ChooseResourceLanguage(pfnGetUiLanguage ? pfnGetUiLanguage() : 0, GetACP());
}

LANGID AfxGetResourceLanguage()
{
    if (g_wResourceLanguage == 0)
        g_wResourceLanguage = AfxChooseResourceLanguage();
    return g_wResourceLanguage;
}

void AfxSetResourceLanguage(LANGID wLanguage)
{
    g_wResourceLanguage = wLanguage;
}

const void* FindResourceData(HINSTANCE hInstance, LPCSTR pszType, UINT nId, LANGID wLanguage, DWORD* pcbSize)
{
    return LockedResource(hInstance, FindResourceExA(hInstance, pszType, MAKEINTRESOURCEA(nId), wLanguage), pcbSize);
}

const void* LoadResourceData(HINSTANCE hInstance, LPCSTR pszType, UINT nId, DWORD* pcbSize)
{
    if (const void* pData = FindResourceData(hInstance, pszType, nId, AfxGetResourceLanguage(), pcbSize))
        return pData;
    return LockedResource(hInstance, FindResourceA(hInstance, MAKEINTRESOURCEA(nId), pszType), pcbSize);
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

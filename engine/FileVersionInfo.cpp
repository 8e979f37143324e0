#include "engine/FileVersionInfo.h"

#include "engine/SystemInfo.h"
#include "engine/Wow64.h"
#include "framework/LongPath.h"
#include "framework/SystemCalls.h"

#include <new>
#include <string>

namespace
{
typedef DWORD(WINAPI* PFN_GET_VERSION_SIZE_A)(LPCSTR pszPath, LPDWORD pdwHandle);
typedef BOOL(WINAPI* PFN_GET_VERSION_A)(LPCSTR pszPath, DWORD dwHandle, DWORD cbData, LPVOID pData);
typedef BOOL(WINAPI* PFN_VER_QUERY_VALUE_A)(LPCVOID pBlock, LPCSTR pszSubBlock, LPVOID* ppBuffer, PUINT pcbBuffer);
typedef DWORD(WINAPI* PFN_GET_VERSION_SIZE_W)(LPCWSTR pszPath, LPDWORD pdwHandle);
typedef BOOL(WINAPI* PFN_GET_VERSION_W)(LPCWSTR pszPath, DWORD dwHandle, DWORD cbData, LPVOID pData);
typedef DWORD(WINAPI* PFN_GET_SHORT_PATH_W)(LPCWSTR pszLongPath, LPWSTR pszShortPath, DWORD cchBuffer);

// The version library, loaded from the system folder (never by bare name) the first time a version is read: a
// window-less run that replaces nothing does not pay for it. Held until the program ends. Its wide calls are stubs
// on 9x/Me: null there, and the ANSI calls read the file. Without the library no file has a version.
struct CVersionCalls
{
    CVersionCalls()
    {
        std::string path = GetSystemFilePath("version.dll");
        HMODULE hModule = path.empty() ? nullptr : LoadLibraryA(path.c_str());
        pfnGetSizeA = GetProc<PFN_GET_VERSION_SIZE_A>(hModule, "GetFileVersionInfoSizeA");
        pfnGetA = GetProc<PFN_GET_VERSION_A>(hModule, "GetFileVersionInfoA");
        pfnQueryValueA = GetProc<PFN_VER_QUERY_VALUE_A>(hModule, "VerQueryValueA");
        if (pfnGetSizeA == nullptr || pfnGetA == nullptr || pfnQueryValueA == nullptr)
            pfnGetSizeA = nullptr;
        if (!IsNtPlatform())
            return;
        pfnGetSize = GetProc<PFN_GET_VERSION_SIZE_W>(hModule, "GetFileVersionInfoSizeW");
        pfnGet = GetProc<PFN_GET_VERSION_W>(hModule, "GetFileVersionInfoW");
        pfnGetShortPath = GetSystemProc<PFN_GET_SHORT_PATH_W>("kernel32.dll", "GetShortPathNameW");
        if (pfnGetSize == nullptr || pfnGet == nullptr)
            pfnGetSize = nullptr;
    }
    PFN_GET_VERSION_SIZE_A pfnGetSizeA = nullptr;
    PFN_GET_VERSION_A pfnGetA = nullptr;
    PFN_VER_QUERY_VALUE_A pfnQueryValueA = nullptr;
    PFN_GET_VERSION_SIZE_W pfnGetSize = nullptr;
    PFN_GET_VERSION_W pfnGet = nullptr;
    PFN_GET_SHORT_PATH_W pfnGetShortPath = nullptr;
};

// Made before the redirection goes off, which would give a 32-bit process the 64-bit library.
const CVersionCalls& VersionCalls()
{
    static const CVersionCalls calls;
    return calls;
}

// The path as the version library takes it: the long form, or where the library cannot open that (it loads the
// file as a module, which older systems do not do past MAX_PATH), the file's short form.
std::wstring VersionPathOf(const CVersionCalls& calls, const char* pszPath, DWORD& dwSize)
{
    DWORD dwHandle = 0;
    std::wstring path = GetLongPathForm(pszPath);
    dwSize = calls.pfnGetSize(path.c_str(), &dwHandle);
    if (dwSize != 0 || path.compare(0, 4, L"\\\\?\\") != 0 || calls.pfnGetShortPath == nullptr)
        return path;
    std::wstring shortPath(path.size() + 1, L'\0');
    DWORD n = calls.pfnGetShortPath(path.c_str(), &shortPath[0], static_cast<DWORD>(shortPath.size()));
    if (n == 0 || n >= shortPath.size())
        return path;
    shortPath.resize(n);
    if (shortPath.compare(0, 4, L"\\\\?\\") == 0 && shortPath.size() - 4 < MAX_PATH)
        shortPath.erase(0, 4);
    dwSize = calls.pfnGetSize(shortPath.c_str(), &dwHandle);
    return shortPath;
}
} // namespace

CFileVersionInfo::CFileVersionInfo() : m_pData(nullptr)
{
    ZeroMemory(&m_fixedInfo, sizeof(m_fixedInfo));
}

CFileVersionInfo::~CFileVersionInfo()
{
    delete[] m_pData;
}

BOOL CFileVersionInfo::Read(const char* pszPath)
{
    const DWORD kSignature = 0xFEEF04BD;
    const CVersionCalls& calls = VersionCalls();
    CWow64RedirectionOff redirectionOff;
    ZeroMemory(&m_fixedInfo, sizeof(m_fixedInfo));
    if (calls.pfnGetSizeA == nullptr)
        return FALSE;
    DWORD dwHandle = 0;
    DWORD dwSize = 0;
    std::wstring widePath;
    if (calls.pfnGetSize != nullptr)
        widePath = VersionPathOf(calls, pszPath, dwSize);
    else
        dwSize = calls.pfnGetSizeA(pszPath, &dwHandle);
    if (dwSize == 0)
        return FALSE;
    delete[] m_pData;
    m_pData = new (std::nothrow) BYTE[dwSize];
    if (m_pData == nullptr)
        return FALSE;
    BOOL bRead = calls.pfnGetSize != nullptr ? calls.pfnGet(widePath.c_str(), 0, dwSize, m_pData)
                                             : calls.pfnGetA(pszPath, 0, dwSize, m_pData);
    if (!bRead)
        return FALSE;
    void* pFixed = nullptr;
    UINT cbFixed = 0;
    if (!calls.pfnQueryValueA(m_pData, "\\", &pFixed, &cbFixed) || pFixed == nullptr || cbFixed < sizeof(m_fixedInfo))
        return FALSE;
    CopyMemory(&m_fixedInfo, pFixed, sizeof(m_fixedInfo));
    return m_fixedInfo.dwSignature == kSignature;
}

BOOL CanReadVersions()
{
    return VersionCalls().pfnGetSizeA != nullptr;
}

BOOL IsNewerVersion(const CFileVersionInfo& target, const CFileVersionInfo& source)
{
    // The high halves compare as signed numbers, so a major version of 0x8000 or more reads as older.
    LONG lTargetMS = static_cast<LONG>(target.m_fixedInfo.dwFileVersionMS);
    LONG lSourceMS = static_cast<LONG>(source.m_fixedInfo.dwFileVersionMS);
    if (lTargetMS != lSourceMS)
        return lTargetMS > lSourceMS;
    return target.m_fixedInfo.dwFileVersionLS > source.m_fixedInfo.dwFileVersionLS;
}

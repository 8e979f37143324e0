#include "framework/SystemCalls.h"

#include "framework/LongPath.h"

#include <string>

BOOL IsNtPlatform()
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

HMODULE LoadSystemLibrary(const char* pszModule)
{
    if (HMODULE hModule = GetModuleHandleA(pszModule))
        return hModule;
    char szFolder[MAX_PATH];
    UINT n = GetSystemDirectoryA(szFolder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    return LoadLibraryA((std::string(szFolder, n) + "\\" + pszModule).c_str());
}

namespace
{
// The registry's wide write, looked up at its first call: a run loads ADVAPI32 when it first writes.
LONG WINAPI RegSetValueExWFirstCall(HKEY hKey, LPCWSTR pszName, DWORD dwReserved, DWORD dwType, const BYTE* pData,
                                    DWORD cbData)
{
    static const auto pfn = GetLoadedSystemProc<decltype(CSystemCalls::pfnRegSetValueExW)>("advapi32.dll",
                                                                                            "RegSetValueExW");
    return pfn != nullptr ? pfn(hKey, pszName, dwReserved, dwType, pData, cbData) : ERROR_CALL_NOT_IMPLEMENTED;
}
} // namespace

CSystemCalls& SystemCalls()
{
    static CSystemCalls calls = {
        LongMoveFileEx,
        nullptr,
        TerminateProcess,
        LoadLibraryA,
        GetOpenFileNameA,
        SHBrowseForFolderA,
        OpenProcess,
        GetSystemProc<decltype(CSystemCalls::pfnGetFinalPathNameByHandle)>("kernel32.dll", "GetFinalPathNameByHandleW"),
        RegSetValueExWFirstCall,
    };
    return calls;
}

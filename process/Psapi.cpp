#include "process/Psapi.h"

#include "engine/SystemInfo.h"
#include "framework/SystemCalls.h"

#include <string>

namespace
{
typedef BOOL(WINAPI* PFN_ENUM_PROCESSES)(DWORD* pIds, DWORD cb, DWORD* pcbNeeded);
typedef BOOL(WINAPI* PFN_ENUM_PROCESS_MODULES)(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded);
typedef BOOL(WINAPI* PFN_ENUM_PROCESS_MODULES_EX)(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded,
                                                  DWORD dwFilterFlag);
typedef DWORD(WINAPI* PFN_GET_MODULE_FILE_NAME_EX)(HANDLE hProcess, HMODULE hModule, LPWSTR pszPath, DWORD nSize);

PFN_ENUM_PROCESSES g_pfnEnumProcesses = nullptr;
PFN_ENUM_PROCESS_MODULES g_pfnEnumProcessModules = nullptr;
PFN_ENUM_PROCESS_MODULES_EX g_pfnEnumProcessModulesEx = nullptr;
PFN_GET_MODULE_FILE_NAME_EX g_pfnGetModuleFileNameEx = nullptr;

void LoadPsapi(CLibrary& library)
{
    // By full path: a psapi.dll beside the program or in the current folder must not be loaded in its place.
    std::string path = GetSystemFilePath("psapi.dll");
    HMODULE hModule = path.empty() ? nullptr : SystemCalls().pfnLoadLibrary(path.c_str());
    library.Attach(hModule);
    if (hModule == nullptr)
        return;
    g_pfnEnumProcessModules = library.GetProc<PFN_ENUM_PROCESS_MODULES>("EnumProcessModules");
    if (g_pfnEnumProcessModules == nullptr)
        return;
    g_pfnEnumProcesses = library.GetProc<PFN_ENUM_PROCESSES>("EnumProcesses");
    if (g_pfnEnumProcesses == nullptr)
        return;
    g_pfnGetModuleFileNameEx = library.GetProc<PFN_GET_MODULE_FILE_NAME_EX>("GetModuleFileNameExW");
    // Only a 64-bit caller reaches the modules of both widths through it; for a 32-bit one it lists what the old
    // call lists, more slowly under Wine.
    if (sizeof(void*) == 8)
        g_pfnEnumProcessModulesEx = library.GetProc<PFN_ENUM_PROCESS_MODULES_EX>("EnumProcessModulesEx");
}

void ForgetPsapi()
{
    g_pfnEnumProcesses = nullptr;
    g_pfnEnumProcessModules = nullptr;
    g_pfnEnumProcessModulesEx = nullptr;
    g_pfnGetModuleFileNameEx = nullptr;
}

CSharedLibrary g_psapi(LoadPsapi, ForgetPsapi);
} // namespace

CPsapi::CPsapi() : m_use(g_psapi)
{
}

CPsapi::~CPsapi() = default;

BOOL CPsapi::IsLoaded()
{
    return g_psapi.GetHandle() != nullptr && g_pfnEnumProcesses != nullptr && g_pfnEnumProcessModules != nullptr &&
           g_pfnGetModuleFileNameEx != nullptr;
}

BOOL CPsapi::EnumProcesses(DWORD* pIds, DWORD cb, DWORD* pcbNeeded)
{
    return g_pfnEnumProcesses(pIds, cb, pcbNeeded);
}

BOOL CPsapi::GetModuleFileNameEx(HANDLE hProcess, HMODULE hModule, std::wstring& path)
{
    // The longest path of the NT line, with its terminator.
    const size_t kLongest = 32768;
    // The call answers a path cut to fit the buffer with the buffer's size or one less, depending on the version.
    for (size_t nSize = MAX_PATH;; nSize *= 8)
    {
        path.resize(nSize < kLongest ? nSize : kLongest);
        DWORD n = g_pfnGetModuleFileNameEx(hProcess, hModule, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return FALSE;
        if (n + 1 < path.size() || path.size() == kLongest)
        {
            path.resize(n);
            return TRUE;
        }
    }
}

BOOL CPsapi::EnumAllProcessModules(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded)
{
    // LIST_MODULES_ALL: a 64-bit caller sees the 32-bit modules of a WOW64 process, not only its 64-bit ones.
    const DWORD kListModulesAll = 0x03;
    if (g_pfnEnumProcessModulesEx != nullptr)
        return g_pfnEnumProcessModulesEx(hProcess, phModules, cb, pcbNeeded, kListModulesAll);
    return g_pfnEnumProcessModules(hProcess, phModules, cb, pcbNeeded);
}

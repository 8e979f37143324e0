#include "process/Psapi.h"

#include "engine/Platform.h"
#include "framework/SystemCalls.h"

#include <string>

namespace
{
typedef BOOL(WINAPI* PFN_ENUM_PROCESSES)(DWORD* pIds, DWORD cb, DWORD* pcbNeeded);
typedef BOOL(WINAPI* PFN_ENUM_PROCESS_MODULES)(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded);
typedef BOOL(WINAPI* PFN_ENUM_PROCESS_MODULES_EX)(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded,
                                                  DWORD dwFilterFlag);
typedef DWORD(WINAPI* PFN_GET_MODULE_FILE_NAME_EX)(HANDLE hProcess, HMODULE hModule, LPSTR pszPath, DWORD nSize);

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
    g_pfnGetModuleFileNameEx = library.GetProc<PFN_GET_MODULE_FILE_NAME_EX>("GetModuleFileNameExA");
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

DWORD CPsapi::GetModuleFileNameEx(HANDLE hProcess, HMODULE hModule, LPSTR pszPath, DWORD nSize)
{
    return g_pfnGetModuleFileNameEx(hProcess, hModule, pszPath, nSize);
}

BOOL CPsapi::EnumAllProcessModules(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded)
{
    // LIST_MODULES_ALL: a 64-bit caller sees the 32-bit modules of a WOW64 process, not only its 64-bit ones.
    const DWORD kListModulesAll = 0x03;
    if (g_pfnEnumProcessModulesEx != nullptr)
        return g_pfnEnumProcessModulesEx(hProcess, phModules, cb, pcbNeeded, kListModulesAll);
    return g_pfnEnumProcessModules(hProcess, phModules, cb, pcbNeeded);
}

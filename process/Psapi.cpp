#include "process/Psapi.h"

#include "engine/Platform.h"

#include <string>

HMODULE CPsapi::s_hLibrary = nullptr;
LONG CPsapi::s_nUsers = 0;
CPsapi::PFN_ENUM_PROCESSES CPsapi::s_pfnEnumProcesses = nullptr;
CPsapi::PFN_ENUM_PROCESS_MODULES CPsapi::s_pfnEnumProcessModules = nullptr;
CPsapi::PFN_GET_MODULE_FILE_NAME_EX CPsapi::s_pfnGetModuleFileNameEx = nullptr;
CPsapi::PFN_ENUM_PROCESS_MODULES_EX CPsapi::s_pfnEnumProcessModulesEx = nullptr;

namespace
{
std::string g_testLibraryPath;

template <typename T> T GetEntryPoint(HMODULE hModule, const char* pszName)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
}
} // namespace

void CPsapi::SetLibraryPathForTest(const char* pszPath)
{
    g_testLibraryPath = pszPath ? pszPath : "";
}

void CPsapi::Load()
{
    // By full path: a psapi.dll beside the program or in the current folder must not be loaded in its place.
    std::string path = g_testLibraryPath.empty() ? GetSystemFilePath("psapi.dll") : g_testLibraryPath;
    s_hLibrary = path.empty() ? nullptr : LoadLibraryA(path.c_str());
    if (s_hLibrary == nullptr)
        return;
    s_pfnEnumProcessModules = GetEntryPoint<PFN_ENUM_PROCESS_MODULES>(s_hLibrary, "EnumProcessModules");
    if (s_pfnEnumProcessModules == nullptr)
        return;
    s_pfnEnumProcesses = GetEntryPoint<PFN_ENUM_PROCESSES>(s_hLibrary, "EnumProcesses");
    if (s_pfnEnumProcesses == nullptr)
        return;
    s_pfnGetModuleFileNameEx = GetEntryPoint<PFN_GET_MODULE_FILE_NAME_EX>(s_hLibrary, "GetModuleFileNameExA");
    // Only a 64-bit caller reaches the modules of both widths through it; for a 32-bit one it lists what the old
    // call lists, more slowly under Wine.
    if (sizeof(void*) == 8)
        s_pfnEnumProcessModulesEx = GetEntryPoint<PFN_ENUM_PROCESS_MODULES_EX>(s_hLibrary, "EnumProcessModulesEx");
}

BOOL CPsapi::EnumAllProcessModules(HANDLE hProcess, HMODULE* phModules, DWORD cb, DWORD* pcbNeeded)
{
    // LIST_MODULES_ALL: a 64-bit caller sees the 32-bit modules of a WOW64 process, not only its 64-bit ones.
    const DWORD kListModulesAll = 0x03;
    if (s_pfnEnumProcessModulesEx != nullptr)
        return s_pfnEnumProcessModulesEx(hProcess, phModules, cb, pcbNeeded, kListModulesAll);
    return s_pfnEnumProcessModules(hProcess, phModules, cb, pcbNeeded);
}

CPsapi::CPsapi()
{
    if (s_hLibrary == nullptr)
        Load();
    ++s_nUsers;
}

CPsapi::~CPsapi()
{
    if (--s_nUsers == 0 && s_hLibrary != nullptr)
    {
        FreeLibrary(s_hLibrary);
        s_hLibrary = nullptr;
        s_pfnEnumProcesses = nullptr;
        s_pfnEnumProcessModules = nullptr;
        s_pfnGetModuleFileNameEx = nullptr;
        s_pfnEnumProcessModulesEx = nullptr;
    }
}

BOOL CPsapi::IsLoaded()
{
    return s_hLibrary != nullptr && s_pfnEnumProcesses != nullptr && s_pfnEnumProcessModules != nullptr &&
           s_pfnGetModuleFileNameEx != nullptr;
}

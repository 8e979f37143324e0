#include "engine/Restart.h"

#include "engine/SystemInfo.h"
#include "framework/Handle.h"
#include "framework/SystemCalls.h"

BOOL EnablePrivilege(const char* pszName, BOOL bEnable)
{
    HANDLE hToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken))
        return FALSE;
    CHandle token(hToken);
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = bEnable ? SE_PRIVILEGE_ENABLED : 0;
    return LookupPrivilegeValueA(nullptr, pszName, &privileges.Privileges[0].Luid) &&
           AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
}

BOOL RestartSystem()
{
    if (IsWindowsNT() && !EnablePrivilege(SE_SHUTDOWN_NAME, TRUE))
        return FALSE;
    // Looked up here, not delay-loaded: a window-less run that cannot load the library has still done its work, and
    // ends with that work's exit code after a failed restart. The library stays loaded, as an imported one would.
    typedef BOOL(WINAPI * PFN_EXIT_WINDOWS_EX)(UINT uFlags, DWORD dwReason);
    HMODULE hUser32 = LoadLibraryA(GetSystemFilePath("user32.dll").c_str());
    auto pfnExitWindowsEx = GetProc<PFN_EXIT_WINDOWS_EX>(hUser32, "ExitWindowsEx");
    return pfnExitWindowsEx != nullptr && pfnExitWindowsEx(EWX_REBOOT, 0);
}

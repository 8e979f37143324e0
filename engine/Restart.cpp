#include "engine/Restart.h"

#include "engine/Platform.h"
#include "framework/Handle.h"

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
    return ExitWindowsEx(EWX_REBOOT, 0);
}

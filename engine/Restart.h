#pragma once

#include <windows.h>

// Enables or disables one privilege in the process's own token.
BOOL EnablePrivilege(const char* pszName, BOOL bEnable);
// Asks the system to restart; on the NT line the shutdown privilege is enabled first.
BOOL RestartSystem();

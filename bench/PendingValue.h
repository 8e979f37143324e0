#pragma once

// The benchmarks' own access to the system's pending list, apart from the product's code that they measure.
#include <windows.h>

#include <string>

const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPending[] = "PendingFileRenameOperations";
const char kBackup[] = "PendingFileRenameOperations.Backup";

// Sets the pending list to the REG_MULTI_SZ data and removes its backup; the registry's error code.
inline LONG WritePendingValue(const std::string& data)
{
    HKEY hKey;
    LONG nError = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &hKey);
    if (nError != ERROR_SUCCESS)
        return nError;
    nError = RegSetValueExA(hKey, kPending, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()));
    RegDeleteValueA(hKey, kBackup);
    RegCloseKey(hKey);
    return nError;
}

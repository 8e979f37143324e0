#include "engine/PendingRegistry.h"

#include "engine/Platform.h"
#include "engine/WininitStore.h"

#include <new>

#include <cstring>
#include <vector>

const char kSessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPendingValue[] = "PendingFileRenameOperations";
const char kPendingBackupValue[] = "PendingFileRenameOperations.Backup";

namespace
{
PFN_MOVE_FILE_EX g_pfnMoveFileEx = MoveFileExA;

// The Session Manager key, opened for reading and writing as clearing needs; closed on every path.
class CSessionManagerKey
{
public:
    CSessionManagerKey()
    {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_READ | KEY_WRITE, &m_hKey) != ERROR_SUCCESS)
            m_hKey = nullptr;
    }
    ~CSessionManagerKey()
    {
        if (m_hKey != nullptr)
            RegCloseKey(m_hKey);
    }
    CSessionManagerKey(const CSessionManagerKey&) = delete;
    CSessionManagerKey& operator=(const CSessionManagerKey&) = delete;

    // The pending value's bytes, when it is of a type the system reads as a list of strings.
    BOOL ReadPending(DWORD& dwType, std::vector<BYTE>& data) const
    {
        if (m_hKey == nullptr)
            return FALSE;
        DWORD cbData = 0;
        if (RegQueryValueExA(m_hKey, kPendingValue, nullptr, &dwType, nullptr, &cbData) != ERROR_SUCCESS)
            return FALSE;
        if (dwType != REG_MULTI_SZ && dwType != REG_BINARY)
            return FALSE;
        try
        {
            data.resize(cbData);
        }
        catch (const std::bad_alloc&)
        {
            return FALSE;
        }
        if (cbData == 0)
            return TRUE;
        if (RegQueryValueExA(m_hKey, kPendingValue, nullptr, &dwType, data.data(), &cbData) != ERROR_SUCCESS)
            return FALSE;
        data.resize(cbData);
        return TRUE;
    }

    HKEY m_hKey = nullptr;
};

// The path from the drive letter on: drops the system's prefix such as \??\ or !\??\.
// CharNextA stops at the terminator after a lone lead byte, where the CRT's _mbschr steps over it.
const char* SkipPathPrefix(const char* pszPath)
{
    const char* pPrevious = pszPath;
    for (const char* p = pszPath; *p != '\0'; p = CharNextA(p))
    {
        if (*p == ':')
            return pPrevious;
        pPrevious = p;
    }
    return pszPath;
}
} // namespace

BOOL ScheduleDelayedOperation(const char* pszSource, const char* pszTarget)
{
    BOOL bTarget = pszTarget != nullptr && *pszTarget != '\0';
    DWORD dwFlags = MOVEFILE_DELAY_UNTIL_REBOOT;
    if (bTarget && IsExistingFile(pszTarget))
        dwFlags |= MOVEFILE_REPLACE_EXISTING;
    if (g_pfnMoveFileEx(pszSource, bTarget ? pszTarget : nullptr, dwFlags))
        return TRUE;
    if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED)
        return WriteWininitRename(pszSource, bTarget ? pszTarget : nullptr);
    return FALSE;
}

void ReadPendingRegistry(CEntryArray& entries)
{
    CSessionManagerKey key;
    DWORD dwType = 0;
    std::vector<BYTE> data;
    if (!key.ReadPending(dwType, data))
        return;

    const char* pBegin = reinterpret_cast<const char*>(data.data());
    const char* pEnd = pBegin + data.size();
    const char* p = pBegin;
    // Every string must end inside the data; a torn or odd last pair ends the walk.
    while (p < pEnd && *p != '\0')
    {
        const char* pSourceEnd = static_cast<const char*>(memchr(p, '\0', pEnd - p));
        if (pSourceEnd == nullptr || pSourceEnd + 1 >= pEnd)
            break;
        const char* pTarget = pSourceEnd + 1;
        const char* pTargetEnd = static_cast<const char*>(memchr(pTarget, '\0', pEnd - pTarget));
        if (pTargetEnd == nullptr)
            break;
        const char* pszSource = SkipPathPrefix(p);
        const char* pszTarget = SkipPathPrefix(pTarget);
        DWORD dwAttributes = GetFileAttributesA(pszSource);
        if (dwAttributes != INVALID_FILE_ATTRIBUTES && !AppendNewEntry(entries, pszSource, pszTarget, dwAttributes))
            break;
        p = pTargetEnd + 1;
    }
}

void BackupPendingRegistry()
{
    CSessionManagerKey key;
    DWORD dwType = 0;
    std::vector<BYTE> data;
    if (!key.ReadPending(dwType, data))
        return;
    // The value goes even when the backup could not be written: the system list is rewritten from the program's list.
    RegSetValueExA(key.m_hKey, kPendingBackupValue, 0, dwType, data.data(), static_cast<DWORD>(data.size()));
    RegDeleteValueA(key.m_hKey, kPendingValue);
}

void LoadPendingOperations(CEntryArray& entries)
{
    if (IsWindowsNT())
        ReadPendingRegistry(entries);
    else
        ReadWininitRenames(entries);
}

void ClearPendingOperations()
{
    if (IsWindowsNT())
        BackupPendingRegistry();
    else
        BackupWininit();
}

void SetMoveFileExForTest(PFN_MOVE_FILE_EX pfn)
{
    g_pfnMoveFileEx = pfn ? pfn : MoveFileExA;
}

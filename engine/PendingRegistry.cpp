#include "engine/PendingRegistry.h"

#include "engine/Platform.h"
#include "engine/WininitStore.h"
#include "framework/Handle.h"
#include "framework/LongPath.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"
#include "engine/Wow64.h"

#include <new>

#include <cstring>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

const char kSessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPendingValue[] = "PendingFileRenameOperations";
const char kPendingBackupValue[] = "PendingFileRenameOperations.Backup";
const char kPendingListMutex[] = "Trivalen.PendingOperations";

namespace
{
const wchar_t kPendingValueW[] = L"PendingFileRenameOperations";
const wchar_t kPendingBackupValueW[] = L"PendingFileRenameOperations.Backup";

// The wide registry calls that keep a value's bytes. Looked up at run time: they run on the NT line only, and the
// program must load on Windows 9x/Me whatever its ADVAPI32 exports.
typedef LONG(WINAPI* PFN_REG_QUERY_VALUE_EX_W)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
typedef LONG(WINAPI* PFN_REG_SET_VALUE_EX_W)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);

FARPROC GetAdvapiProc(const char* pszName)
{
    HMODULE hAdvapi = GetModuleHandleA("advapi32.dll");
    return hAdvapi != nullptr ? GetProcAddress(hAdvapi, pszName) : nullptr;
}

LONG QueryValueW(HKEY hKey, const wchar_t* pszName, DWORD* pType, BYTE* pData, DWORD* pcbData)
{
    static const auto pfn =
        reinterpret_cast<PFN_REG_QUERY_VALUE_EX_W>(reinterpret_cast<void*>(GetAdvapiProc("RegQueryValueExW")));
    return pfn != nullptr ? pfn(hKey, pszName, nullptr, pType, pData, pcbData) : ERROR_CALL_NOT_IMPLEMENTED;
}

LONG SetValueW(HKEY hKey, const wchar_t* pszName, DWORD dwType, const BYTE* pData, DWORD cbData)
{
    static const auto pfn =
        reinterpret_cast<PFN_REG_SET_VALUE_EX_W>(reinterpret_cast<void*>(GetAdvapiProc("RegSetValueExW")));
    return pfn != nullptr ? pfn(hKey, pszName, 0, dwType, pData, cbData) : ERROR_CALL_NOT_IMPLEMENTED;
}

// The pending value as the registry holds it. A REG_MULTI_SZ is read with the wide functions, so that paths the
// ANSI code page cannot spell keep their bytes; a REG_BINARY one is taken byte by byte, as the ANSI reader
// always took it.
struct CRawValue
{
    DWORD dwType = 0;
    std::vector<BYTE> data;

    size_t Unit() const { return dwType == REG_MULTI_SZ ? sizeof(wchar_t) : 1; }
    bool IsZeroAt(size_t n) const { return data[n] == 0 && (Unit() == 1 || data[n + 1] == 0); }
};

// One pair of the value, as byte offsets: the source, the target, and the end after the target's terminator.
struct CRawPair
{
    size_t nSource;
    size_t nTarget;
    size_t nEnd;
};

// Every string must end inside the data; a torn or odd last pair ends the walk, as does the empty string.
std::vector<CRawPair> SplitPairs(const CRawValue& value)
{
    const size_t nUnit = value.Unit(), nSize = value.data.size();
    auto findEnd = [&](size_t n) -> size_t {
        for (; n + nUnit <= nSize; n += nUnit)
        {
            if (value.IsZeroAt(n))
                return n;
        }
        return std::string::npos;
    };
    std::vector<CRawPair> pairs;
    size_t n = 0;
    while (n + nUnit <= nSize && !value.IsZeroAt(n))
    {
        size_t nSourceEnd = findEnd(n);
        if (nSourceEnd == std::string::npos)
            break;
        size_t nTargetEnd = findEnd(nSourceEnd + nUnit);
        if (nTargetEnd == std::string::npos)
            break;
        pairs.push_back({n, nSourceEnd + nUnit, nTargetEnd + nUnit});
        n = nTargetEnd + nUnit;
    }
    return pairs;
}

// The string from nBegin to its terminator in the ANSI code page; FALSE when the code page cannot spell it, that
// is when the ANSI form would not convert back to the same characters.
BOOL ToAnsi(const CRawValue& value, size_t nBegin, size_t nTerminator, std::string& text)
{
    const char* p = reinterpret_cast<const char*>(value.data.data()) + nBegin;
    if (value.Unit() == 1)
    {
        text.assign(p, nTerminator - nBegin);
        return TRUE;
    }
    std::wstring wide((nTerminator - nBegin) / sizeof(wchar_t), L'\0');
    memcpy(&wide[0], p, nTerminator - nBegin);
    text.clear();
    if (wide.empty())
        return TRUE;
    int nWide = static_cast<int>(wide.size());
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return FALSE;
    text.resize(n);
    WideCharToMultiByte(CP_ACP, 0, wide.data(), nWide, &text[0], n, nullptr, nullptr);
    std::wstring back(wide.size() * 2 + 1, L'\0');
    int nBack = MultiByteToWideChar(CP_ACP, 0, text.data(), n, &back[0], static_cast<int>(back.size()));
    return nBack == nWide && back.compare(0, nBack, wide) == 0;
}

std::string RawBytes(const CRawValue& value, const CRawPair& pair)
{
    return std::string(reinterpret_cast<const char*>(value.data.data()) + pair.nSource, pair.nEnd - pair.nSource);
}

// The pairs of the system's list that this process has in hand, by their bytes: those its reader took (into
// entries, or as void for a source that has gone) and those its entries registered since. Clearing takes these
// off the list and writes every other pair back, so that what other processes registered in the meantime and
// what the program cannot spell still happens at the restart.
std::map<std::string, int> g_ownPairs;

void AppendWide(std::string& bytes, const std::wstring& text)
{
    bytes.append(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

// The system's form of a registered path: \\??\\ before the full path, as MoveFileEx stores it.
std::wstring SystemForm(const char* pszPath)
{
    // The system turns the wide call's \\?\ (and \\?\UNC\) form into its own, and a network path into \??\UNC\.
    std::wstring form = GetLongPathForm(pszPath);
    if (form.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\??\\UNC\\" + form.substr(8);
    if (form.compare(0, 4, L"\\\\?\\") == 0)
        return L"\\??\\" + form.substr(4);
    if (form.compare(0, 2, L"\\\\") == 0)
        return L"\\??\\UNC\\" + form.substr(2);
    return form.empty() ? form : L"\\??\\" + form;
}

void OwnRegistered(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting)
{
    std::string bytes;
    AppendWide(bytes, SystemForm(pszSource));
    std::wstring target;
    if (pszTarget != nullptr)
        target = (bReplaceExisting ? L"!" : L"") + SystemForm(pszTarget);
    AppendWide(bytes, target);
    try
    {
        ++g_ownPairs[bytes];
    }
    catch (const std::bad_alloc&)
    {
        // Not owned, the pair is written back at the next clearing: pending twice rather than lost.
    }
}

// Opens the Session Manager key for reading and writing, as clearing needs.
BOOL OpenSessionManagerKey(CRegKey& key)
{
    return key.Open(HKEY_LOCAL_MACHINE, kSessionManagerKey, KEY_READ | KEY_WRITE) == ERROR_SUCCESS;
}

// The pending value's bytes, when it is of a type the system reads as a list of strings.
BOOL ReadPendingValue(HKEY hKey, CRawValue& value)
{
    if (hKey == nullptr)
        return FALSE;
    DWORD cbData = 0;
    if (QueryValueW(hKey, kPendingValueW, &value.dwType, nullptr, &cbData) != ERROR_SUCCESS)
        return FALSE;
    if (value.dwType != REG_MULTI_SZ && value.dwType != REG_BINARY)
        return FALSE;
    try
    {
        value.data.resize(cbData);
    }
    catch (const std::bad_alloc&)
    {
        return FALSE;
    }
    if (cbData == 0)
        return TRUE;
    if (QueryValueW(hKey, kPendingValueW, &value.dwType, value.data.data(), &cbData) != ERROR_SUCCESS)
        return FALSE;
    value.data.resize(cbData);
    return TRUE;
}

// The path from the drive letter on: drops the system's prefix such as \??\ or !\??\.
const char* SkipPathPrefix(const char* pszPath)
{
    const char* pPrevious = pszPath;
    for (const char* p = pszPath; *p != '\0'; p = NextCharMultiByte(p))
    {
        if (*p == ':')
            return pPrevious;
        pPrevious = p;
    }
    return pszPath;
}

} // namespace

namespace
{
// The thread that holds the mutex through an outer lock, 0 when none does; written only by that thread.
volatile LONG g_nLockOwner = 0;
} // namespace

CPendingListLock::CPendingListLock() : m_bOwned(FALSE), m_bNested(FALSE)
{
    // The system grants a mutex at once to the thread that holds it; asking it again costs four calls to the server
    // for every operation that a long run registers.
    if (static_cast<DWORD>(InterlockedCompareExchange(&g_nLockOwner, 0, 0)) == GetCurrentThreadId())
    {
        m_bOwned = m_bNested = TRUE;
        return;
    }
    // Global on the NT line, so that runs in other sessions wait as well; Windows 9x/Me knows no such prefix.
    if (IsWindowsNT())
        m_mutex.Attach(CreateMutexA(nullptr, FALSE, (std::string("Global\\") + kPendingListMutex).c_str()));
    if (!m_mutex.IsValid())
        m_mutex.Attach(CreateMutexA(nullptr, FALSE, kPendingListMutex));
    if (!m_mutex.IsValid())
        return;
    DWORD dwWait = WaitForSingleObject(m_mutex, INFINITE);
    // A holder that ended without letting go leaves the mutex abandoned, and it is ours now.
    m_bOwned = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
    if (m_bOwned)
        InterlockedExchange(&g_nLockOwner, static_cast<LONG>(GetCurrentThreadId()));
}

CPendingListLock::~CPendingListLock()
{
    if (m_bOwned && !m_bNested)
    {
        InterlockedExchange(&g_nLockOwner, 0);
        ReleaseMutex(m_mutex);
    }
}

BOOL ScheduleDelayedOperation(const char* pszSource, const char* pszTarget, int nReplaceMark)
{
    CPendingListLock lock;
    BOOL bTarget = pszTarget != nullptr && *pszTarget != '\0';
    BOOL bReplaceExisting = bTarget && (nReplaceMark == replaceExisting ||
                                        (nReplaceMark == replaceByTarget && IsExistingFile(pszTarget)));
    DWORD dwFlags = MOVEFILE_DELAY_UNTIL_REBOOT;
    if (bReplaceExisting)
        dwFlags |= MOVEFILE_REPLACE_EXISTING;
    if (SystemCalls().pfnMoveFileEx(pszSource, bTarget ? pszTarget : nullptr, dwFlags))
    {
        OwnRegistered(pszSource, bTarget ? pszTarget : nullptr, bReplaceExisting);
        return TRUE;
    }
    if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED)
        return WriteWininitRename(pszSource, bTarget ? pszTarget : nullptr);
    return FALSE;
}

void ReadPendingRegistry(CEntryArray& entries)
{
    CPendingListLock lock;
    g_ownPairs.clear();
    CRegKey key;
    CRawValue value;
    if (!OpenSessionManagerKey(key) || !ReadPendingValue(key, value))
        return;

    // Targets of the pairs so far: a pair whose source one of them creates at the restart is kept.
    std::unordered_set<std::string> targets;
    for (const CRawPair& pair : SplitPairs(value))
    {
        std::string source, target;
        BOOL bSource = ToAnsi(value, pair.nSource, pair.nTarget - value.Unit(), source);
        BOOL bTarget = ToAnsi(value, pair.nTarget, pair.nEnd - value.Unit(), target);
        const char* pszSource = SkipPathPrefix(source.c_str());
        const char* pszTarget = SkipPathPrefix(target.c_str());
        DWORD dwAttributes = bSource && bTarget ? GetRealFileAttributes(pszSource) : INVALID_FILE_ATTRIBUTES;
        bool bLoad = bSource && bTarget && (dwAttributes != INVALID_FILE_ATTRIBUTES || targets.count(FoldCaseMultiByte(pszSource)) > 0);
        if (bTarget && *pszTarget != '\0')
            targets.insert(FoldCaseMultiByte(pszTarget));
        if (!bSource || !bTarget)
            continue;
        std::string bytes = RawBytes(value, pair);
        try
        {
            ++g_ownPairs[bytes];
        }
        catch (const std::bad_alloc&)
        {
            break;
        }
        if (!bLoad)
            continue;
        int nMark = target[0] == '!' ? replaceExisting : replaceNever;
        if (!AppendNewEntry(entries, pszSource, pszTarget, dwAttributes, nMark))
        {
            // Not loaded after all: the pair stays on the system's list.
            --g_ownPairs[bytes];
            break;
        }
    }
}

void BackupPendingRegistry()
{
    CPendingListLock lock;
    std::map<std::string, int> own;
    own.swap(g_ownPairs);
    CRegKey key;
    CRawValue value;
    if (!OpenSessionManagerKey(key) || !ReadPendingValue(key, value))
        return;

    std::vector<BYTE> rest;
    for (const CRawPair& pair : SplitPairs(value))
    {
        auto it = own.find(RawBytes(value, pair));
        if (it != own.end() && it->second > 0)
        {
            --it->second;
            continue;
        }
        rest.insert(rest.end(), value.data.begin() + pair.nSource, value.data.begin() + pair.nEnd);
    }
    if (!rest.empty())
        rest.insert(rest.end(), value.Unit(), 0);
    // Nothing of it was this process's: the list stays as it is, and so does the backup of an earlier clearing.
    if (!rest.empty() && rest == value.data)
        return;

    // The value is rewritten even when the backup could not be written: the system list is rewritten from the
    // program's list.
    SetValueW(key, kPendingBackupValueW, value.dwType, value.data.data(), static_cast<DWORD>(value.data.size()));
    if (rest.empty())
        RegDeleteValueA(key, kPendingValue);
    else
        SetValueW(key, kPendingValueW, value.dwType, rest.data(), static_cast<DWORD>(rest.size()));
}

BOOL IsPendingRegistryPath(const char* pszPath, BOOL bSource)
{
    CRegKey key;
    CRawValue value;
    if (!OpenSessionManagerKey(key) || !ReadPendingValue(key, value))
        return FALSE;
    for (const CRawPair& pair : SplitPairs(value))
    {
        std::string path;
        BOOL bSpelled = bSource ? ToAnsi(value, pair.nSource, pair.nTarget - value.Unit(), path)
                                : ToAnsi(value, pair.nTarget, pair.nEnd - value.Unit(), path);
        if (bSpelled && !path.empty() && IsSamePath(SkipPathPrefix(path.c_str()), pszPath))
            return TRUE;
    }
    return FALSE;
}

void LoadPendingOperations(CEntryArray& entries)
{
    CPendingListLock lock;
    if (IsWindowsNT())
        ReadPendingRegistry(entries);
    else
        ReadWininitRenames(entries);
}

void ClearPendingOperations()
{
    CPendingListLock lock;
    if (IsWindowsNT())
        BackupPendingRegistry();
    else
        BackupWininit();
}

BOOL IsPendingPath(const char* pszPath, BOOL bSource)
{
    if (IsWindowsNT())
        return IsPendingRegistryPath(pszPath, bSource);
    return IsWininitPath(pszPath, bSource);
}

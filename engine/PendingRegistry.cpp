#include "engine/PendingRegistry.h"

#include "engine/PathRules.h"
#include "engine/PendingListLock.h"
#include "engine/SystemInfo.h"
#include "engine/Wow64.h"
#include "framework/Handle.h"
#include "framework/LongPath.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"

#include <winternl.h>

#include <new>

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

const char kSessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPendingValue[] = "PendingFileRenameOperations";
const char kPendingBackupValue[] = "PendingFileRenameOperations.Backup";

namespace
{
const wchar_t kSessionManagerNtPath[] = L"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingValueW[] = L"PendingFileRenameOperations";
const wchar_t kPendingBackupValueW[] = L"PendingFileRenameOperations.Backup";
const size_t kUnit = sizeof(wchar_t);

// The answer of NtQueryValueKey's KeyValuePartialInformation.
struct CKeyValuePartialInformation
{
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    UCHAR Data[1];
};
const int kKeyValuePartialInformation = 2;
const NTSTATUS kStatusBufferOverflow = static_cast<NTSTATUS>(0x80000005);
const NTSTATUS kStatusBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);

// The Session Manager key and its values are opened and read on the NT line through ntdll, whose handles ADVAPI32
// takes as they are: a run that finds nothing to write never loads ADVAPI32 (nor what it loads in turn).
struct CNativeRegistry
{
    CNativeRegistry()
    {
        if (!IsNtPlatform())
            return;
        pfnOpenKey = GetSystemProc<decltype(pfnOpenKey)>("ntdll.dll", "NtOpenKey");
        pfnQueryValueKey = GetSystemProc<decltype(pfnQueryValueKey)>("ntdll.dll", "NtQueryValueKey");
        pfnClose = GetSystemProc<decltype(pfnClose)>("ntdll.dll", "NtClose");
        pfnStatusToError = GetSystemProc<decltype(pfnStatusToError)>("ntdll.dll", "RtlNtStatusToDosError");
        bComplete = pfnOpenKey && pfnQueryValueKey && pfnClose && pfnStatusToError;
    }
    BOOL bComplete = FALSE;
    NTSTATUS(NTAPI* pfnOpenKey)(HANDLE* phKey, ACCESS_MASK access, OBJECT_ATTRIBUTES* pAttributes) = nullptr;
    NTSTATUS(NTAPI* pfnQueryValueKey)(HANDLE hKey, UNICODE_STRING* pName, int nClass, PVOID pInfo, ULONG cbInfo,
                                      ULONG* pcbResult) = nullptr;
    NTSTATUS(NTAPI* pfnClose)(HANDLE handle) = nullptr;
    ULONG(NTAPI* pfnStatusToError)(NTSTATUS status) = nullptr;
};

// Null on 9x/Me, where ADVAPI32 does it all.
const CNativeRegistry* NativeRegistry()
{
    static const CNativeRegistry calls;
    return calls.bComplete ? &calls : nullptr;
}

UNICODE_STRING CountedString(const wchar_t* psz)
{
    USHORT cb = static_cast<USHORT>(wcslen(psz) * sizeof(wchar_t));
    return UNICODE_STRING{cb, cb, const_cast<PWSTR>(psz)};
}

// As RegQueryValueExW answers: the type, the size and, with room for them, the bytes; ERROR_MORE_DATA, with the
// size, without.
LONG NativeQueryValue(const CNativeRegistry& calls, HKEY hKey, const wchar_t* pszName, DWORD* pType, BYTE* pData,
                      DWORD* pcbData)
{
    UNICODE_STRING name = CountedString(pszName);
    DWORD cbRoom = pData != nullptr ? *pcbData : 0;
    std::vector<BYTE> info;
    try
    {
        info.resize(offsetof(CKeyValuePartialInformation, Data) + cbRoom);
    }
    catch (const std::bad_alloc&)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    ULONG cbResult = 0;
    NTSTATUS status = calls.pfnQueryValueKey(hKey, &name, kKeyValuePartialInformation, info.data(),
                                            static_cast<ULONG>(info.size()), &cbResult);
    if (status != 0 && status != kStatusBufferOverflow && status != kStatusBufferTooSmall)
        return static_cast<LONG>(calls.pfnStatusToError(status));
    const auto* pValue = reinterpret_cast<const CKeyValuePartialInformation*>(info.data());
    if (status == kStatusBufferTooSmall)
        return ERROR_MORE_DATA;
    *pType = pValue->Type;
    *pcbData = pValue->DataLength;
    if (pData == nullptr)
        return ERROR_SUCCESS;
    if (status != 0 || pValue->DataLength > cbRoom)
        return ERROR_MORE_DATA;
    memcpy(pData, pValue->Data, pValue->DataLength);
    return ERROR_SUCCESS;
}

// ADVAPI32, delay-loaded, loaded from the system folder at the first wide registry call that is looked up in it:
// those are stubs on 9x/Me, and the program must load there whatever its ADVAPI32 exports.
HMODULE LoadAdvapi32()
{
    std::string path = GetSystemFilePath("advapi32.dll");
    return path.empty() ? nullptr : LoadLibraryA(path.c_str());
}

HMODULE Advapi32()
{
    static const HMODULE hModule = LoadAdvapi32();
    return hModule;
}

typedef LONG(WINAPI* PFN_REG_QUERY_VALUE_EX_W)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);

// The wide registry read, which keeps a value's bytes.
LONG QueryValueW(HKEY hKey, const wchar_t* pszName, DWORD* pType, BYTE* pData, DWORD* pcbData)
{
    if (const CNativeRegistry* pCalls = NativeRegistry())
        return NativeQueryValue(*pCalls, hKey, pszName, pType, pData, pcbData);
    static const auto pfn = GetProc<PFN_REG_QUERY_VALUE_EX_W>(Advapi32(), "RegQueryValueExW");
    return pfn != nullptr ? pfn(hKey, pszName, nullptr, pType, pData, pcbData) : ERROR_CALL_NOT_IMPLEMENTED;
}

// The Session Manager key, opened for reading and writing as clearing needs.
class CSessionManagerKey
{
public:
    CSessionManagerKey() = default;
    ~CSessionManagerKey() { Close(); }
    CSessionManagerKey(const CSessionManagerKey&) = delete;
    CSessionManagerKey& operator=(const CSessionManagerKey&) = delete;

    operator HKEY() const { return m_hKey != nullptr ? m_hKey : static_cast<HKEY>(m_key); }
    LONG Open()
    {
        Close();
        const CNativeRegistry* pCalls = NativeRegistry();
        if (pCalls == nullptr)
            return m_key.Open(HKEY_LOCAL_MACHINE, kSessionManagerKey, KEY_READ | KEY_WRITE);
        UNICODE_STRING name = CountedString(kSessionManagerNtPath);
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
        HANDLE hKey = nullptr;
        NTSTATUS status = pCalls->pfnOpenKey(&hKey, KEY_READ | KEY_WRITE, &attributes);
        if (status != 0)
            return static_cast<LONG>(pCalls->pfnStatusToError(status));
        m_hKey = static_cast<HKEY>(hKey);
        return ERROR_SUCCESS;
    }
    void Close()
    {
        if (m_hKey != nullptr)
            NativeRegistry()->pfnClose(m_hKey);
        m_hKey = nullptr;
        m_key.Close();
    }

private:
    HKEY m_hKey = nullptr;  // opened through ntdll
    CRegKey m_key;          // else through ADVAPI32
};

LONG SetValueW(HKEY hKey, const wchar_t* pszName, DWORD dwType, const BYTE* pData, DWORD cbData)
{
    CSystemCalls& calls = SystemCalls();
    if (calls.pfnRegSetValueExW == nullptr)
        calls.pfnRegSetValueExW = GetProc<decltype(calls.pfnRegSetValueExW)>(Advapi32(), "RegSetValueExW");
    auto pfn = calls.pfnRegSetValueExW;
    return pfn != nullptr ? pfn(hKey, pszName, 0, dwType, pData, cbData) : ERROR_CALL_NOT_IMPLEMENTED;
}

BOOL FailWith(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

// The pending value as the registry holds it. The system reads a REG_BINARY value as the UTF-16 text of a
// REG_MULTI_SZ one, so the program reads both so, with the wide functions: paths the ANSI code page cannot spell
// keep their bytes.
struct CRawValue
{
    bool bExists = false;
    DWORD dwType = 0;
    std::vector<BYTE> data;
    DWORD dwSeenSince = 0;  // the tick count of the first read in a row that found the list as it is

    bool IsZeroAt(size_t n) const { return data[n] == 0 && data[n + 1] == 0; }
};

bool IsListType(DWORD dwType)
{
    return dwType == REG_MULTI_SZ || dwType == REG_BINARY;
}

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
    const size_t nSize = value.data.size();
    auto findEnd = [&](size_t n) -> size_t {
        for (; n + kUnit <= nSize; n += kUnit)
        {
            if (value.IsZeroAt(n))
                return n;
        }
        return std::string::npos;
    };
    std::vector<CRawPair> pairs;
    size_t n = 0;
    while (n + kUnit <= nSize && !value.IsZeroAt(n))
    {
        size_t nSourceEnd = findEnd(n);
        if (nSourceEnd == std::string::npos)
            break;
        size_t nTargetEnd = findEnd(nSourceEnd + kUnit);
        if (nTargetEnd == std::string::npos)
            break;
        pairs.push_back({n, nSourceEnd + kUnit, nTargetEnd + kUnit});
        n = nTargetEnd + kUnit;
    }
    return pairs;
}

// Nothing but zero bytes after the last pair: the list was read whole.
bool IsWholeList(const CRawValue& value, const std::vector<CRawPair>& pairs)
{
    size_t n = pairs.empty() ? 0 : pairs.back().nEnd;
    for (; n < value.data.size(); ++n)
    {
        if (value.data[n] != 0)
            return false;
    }
    return true;
}

std::wstring WideText(const CRawValue& value, size_t nBegin, size_t nTerminator)
{
    std::wstring text((nTerminator - nBegin) / kUnit, L'\0');
    if (!text.empty())
        memcpy(&text[0], value.data.data() + nBegin, nTerminator - nBegin);
    return text;
}

std::string RawBytes(const CRawValue& value, const CRawPair& pair)
{
    return std::string(reinterpret_cast<const char*>(value.data.data()) + pair.nSource, pair.nEnd - pair.nSource);
}

// The text in the ANSI code page; FALSE when the code page cannot spell it, that is when the ANSI form would not
// convert back to the same characters. The text is then the nearest the code page has, for showing only.
BOOL ToAnsi(const std::wstring& wide, std::string& text)
{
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

// Where the path of a pending string starts: after \??\ (and a target's replace mark "!") when a drive letter and
// ":\" follow, the form MoveFileEx gives a local path. An empty target (a delete) is known too. npos for any other
// form, such as the servicing stack's "*1\??\C:\..." or a network path: the program does not know what the
// restart makes of those.
size_t PathStart(const std::wstring& text, bool bTarget)
{
    if (bTarget && text.empty())
        return 0;
    size_t n = bTarget && !text.empty() && text[0] == L'!' ? 1 : 0;
    if (text.compare(n, 4, L"\\??\\") != 0 || text.size() < n + 7)
        return std::string::npos;
    wchar_t cDrive = text[n + 4];
    bool bLetter = (cDrive >= L'A' && cDrive <= L'Z') || (cDrive >= L'a' && cDrive <= L'z');
    return bLetter && text[n + 5] == L':' && text[n + 6] == L'\\' ? n + 4 : std::string::npos;
}

// A string of a pair as the program reads it: the path from its drive letter on, or the whole string when its form
// is not known; bRead when the form is known and the code page spells it. A control character, which no file name
// holds, makes the form unknown: read into the program, a kNameEscape would be taken for an escape and name another
// file. It is shown as "?".
struct CPendingString
{
    std::string text;
    bool bKnown;
    bool bRead;
};

CPendingString ReadString(const CRawValue& value, size_t nBegin, size_t nTerminator, bool bTarget)
{
    std::wstring wide = WideText(value, nBegin, nTerminator);
    size_t nPath = PathStart(wide, bTarget);
    CPendingString read;
    read.bKnown = nPath != std::string::npos;
    for (wchar_t& c : wide)
    {
        if (c < 0x20)
        {
            read.bKnown = false;
            c = L'?';
        }
    }
    BOOL bSpelled = ToAnsi(read.bKnown ? wide.substr(nPath) : wide, read.text);
    read.bRead = read.bKnown && bSpelled;
    return read;
}

// A pair as the program reads it: what it cannot carry out gets its reason.
CPendingPair ReadPair(const CRawValue& value, const CRawPair& pair)
{
    CPendingString source = ReadString(value, pair.nSource, pair.nTarget - kUnit, false);
    CPendingString target = ReadString(value, pair.nTarget, pair.nEnd - kUnit, true);
    CPendingPair read;
    read.source = source.text;
    read.target = target.text;
    read.nMark = pair.nEnd - pair.nTarget > kUnit && value.data[pair.nTarget] == '!' && value.data[pair.nTarget + 1] == 0
                     ? replaceExisting
                     : replaceNever;
    read.bTargetRead = target.bRead && !read.target.empty();
    if (!source.bRead || !target.bRead)
        read.dwKeptError = source.bKnown && target.bKnown ? ERROR_NO_UNICODE_TRANSLATION : kUnknownPendingForm;
    return read;
}

// The pairs of the system's list that this process has in hand, by their bytes: those its reader took (to carry
// out, or as void for a source that has gone) and those it registered since. Clearing takes these
// off the list and writes every other pair back, so that what other processes registered in the meantime and
// what the program cannot carry out still happens at the restart.
std::map<std::string, int> g_ownPairs;
// The bytes of each pair of the last read, by its number, for putting a pair back.
std::vector<std::string> g_loadedPairs;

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
    if (form.compare(0, 4, L"\\\\?\\") == 0 || form.compare(0, 4, L"\\\\.\\") == 0)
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

// Owns a pair the reader took; FALSE when memory ran out and the pair is not owned (it stays on the list).
bool OwnReadPair(const std::string& bytes)
{
    try
    {
        ++g_ownPairs[bytes];
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}


// The list as the last read found it, with the tick count since which the reads have found it so.
CRawValue g_lastSeen;
bool g_bLastSeen = false;

void NoteSeen(CRawValue& value)
{
    bool bSame = g_bLastSeen && g_lastSeen.bExists == value.bExists && g_lastSeen.dwType == value.dwType &&
                 g_lastSeen.data == value.data;
    value.dwSeenSince = bSame ? g_lastSeen.dwSeenSince : GetTickCount();
    g_bLastSeen = false;
    try
    {
        g_lastSeen = value;
        g_bLastSeen = true;
    }
    catch (const std::bad_alloc&)
    {
        // Unknown from then on: the next read starts a new row.
    }
}

// A value that grows between the question for its size and its reading is read again.
LONG ReadPendingValueOnce(HKEY hKey, CRawValue& value)
{
    value = CRawValue();
    for (;;)
    {
        DWORD cbData = 0;
        LONG lResult = QueryValueW(hKey, kPendingValueW, &value.dwType, nullptr, &cbData);
        if (lResult != ERROR_SUCCESS)
            return lResult;
        value.bExists = true;
        if (!IsListType(value.dwType))
            return ERROR_SUCCESS;
        try
        {
            value.data.resize(cbData);
        }
        catch (const std::bad_alloc&)
        {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        if (cbData == 0)
            return ERROR_SUCCESS;
        lResult = QueryValueW(hKey, kPendingValueW, &value.dwType, value.data.data(), &cbData);
        if (lResult == ERROR_MORE_DATA)
            continue;
        if (lResult != ERROR_SUCCESS)
            return lResult;
        value.data.resize(cbData);
        return IsListType(value.dwType) ? ERROR_SUCCESS : ERROR_MORE_DATA;
    }
}

// The pending value's bytes; ERROR_FILE_NOT_FOUND when there is none.
LONG ReadPendingValue(HKEY hKey, CRawValue& value)
{
    LONG lResult = ReadPendingValueOnce(hKey, value);
    if (lResult == ERROR_SUCCESS || lResult == ERROR_FILE_NOT_FOUND)
        NoteSeen(value);
    else
        g_bLastSeen = false;
    return lResult;
}

// The Session Manager key opened for reading and writing, and the pending value read from it.
LONG OpenAndReadPendingValue(CSessionManagerKey& key, CRawValue& value)
{
    LONG lResult = key.Open();
    return lResult == ERROR_SUCCESS ? ReadPendingValue(key, value) : lResult;
}

// Writes the list as REG_MULTI_SZ, the type MoveFileEx adds to (it refuses a REG_BINARY value), or removes the
// value when no pair is left.
LONG WriteList(HKEY hKey, const std::vector<BYTE>& data)
{
    if (data.empty())
    {
        LONG lResult = RegDeleteValueA(hKey, kPendingValue);
        return lResult == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : lResult;
    }
    return SetValueW(hKey, kPendingValueW, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size()));
}

// The whole pairs of the list, as bytes, without the terminator.
std::vector<BYTE> PairBytes(const CRawValue& value)
{
    std::vector<CRawPair> pairs = SplitPairs(value);
    return std::vector<BYTE>(value.data.begin(), value.data.begin() + (pairs.empty() ? 0 : pairs.back().nEnd));
}

bool StartsWith(const std::vector<BYTE>& data, const std::vector<BYTE>& prefix)
{
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// A list of pairs ended by the empty string; no bytes at all for no pair.
std::vector<BYTE> Terminated(std::vector<BYTE> pairs)
{
    if (!pairs.empty())
        pairs.insert(pairs.end(), kUnit, 0);
    return pairs;
}

// The list without the pairs in own (each as often as own counts it, first ones first).
std::vector<BYTE> WithoutOwn(const CRawValue& value, std::map<std::string, int> own)
{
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
    return Terminated(rest);
}

// Whether a write of wanted over the list seen stands in what the list holds after it: the list is as written, or
// grown after it. When wanted is the shorter (pairs taken off), a list that still starts with what was seen had
// the write overwritten by a registration that read the list before it.
bool StandsAfterWrite(const CRawValue& after, const CRawValue& seen, const std::vector<BYTE>& wanted)
{
    if (wanted.empty() ? !after.bExists : after.data == wanted)
        return true;
    std::vector<BYTE> seenPairs = PairBytes(seen);
    std::vector<BYTE> wantedPairs(wanted.begin(), wanted.end() - (wanted.empty() ? 0 : kUnit));
    return StartsWith(after.data, wantedPairs) &&
           (wantedPairs.size() >= seenPairs.size() || !StartsWith(after.data, seenPairs));
}

// Longer than a registration takes from reading the list to writing it back, and than the pause between the
// registrations of a program that makes many in a row.
const DWORD kListQuietMs = 25;

// A list that the reads have found as it is for twice the quiet by the tick count, whose steps may take 16 ms, has
// been quiet for longer than that: a run that read it before it came to write it need not wait again.
void WaitForQuiet(const CRawValue& value)
{
    if (GetTickCount() - value.dwSeenSince < 2 * kListQuietMs)
        Sleep(kListQuietMs);
}

// A registration that read the list before the write may write it back a moment after the write was found to stand;
// the write counts once it still stands a moment later. FALSE, with the list as it is then, when it does not.
bool HasSettled(HKEY hKey, const CRawValue& seen, const std::vector<BYTE>& wanted, CRawValue& now)
{
    Sleep(kListQuietMs);
    LONG lResult = ReadPendingValue(hKey, now);
    return (lResult != ERROR_SUCCESS && lResult != ERROR_FILE_NOT_FOUND) || StandsAfterWrite(now, seen, wanted);
}

// Rewrites the list as change makes it of what it holds. Other programs register without the program's lock
// (MoveFileEx reads the list and writes it back grown), so the list is written only once it has been quiet for a
// moment, which lets a program that registers many in a row finish, and it is read again right before each write
// and after it: a registration that read the list before the write and wrote after it has brought back what the
// write took off, and the change is made again on what it wrote. FALSE, with the reason as the last error, when a
// read or the write fails, or the list does not settle.
BOOL RewriteList(HKEY hKey, CRawValue value, const std::function<std::vector<BYTE>(const CRawValue&)>& change)
{
    DWORD dwStart = GetTickCount();
    while (GetTickCount() - dwStart < kPendingListWaitMs)
    {
        std::vector<BYTE> wanted = change(value);
        if (wanted.empty() ? !value.bExists : wanted == value.data)
            return TRUE;
        WaitForQuiet(value);
        CRawValue now;
        LONG lResult = ReadPendingValue(hKey, now);
        if (lResult != ERROR_SUCCESS && lResult != ERROR_FILE_NOT_FOUND)
            return FailWith(lResult);
        if (now.bExists != value.bExists || now.data != value.data || now.dwType != value.dwType)
        {
            value = now;
            continue;
        }
        if ((lResult = WriteList(hKey, wanted)) != ERROR_SUCCESS)
            return FailWith(lResult);
        lResult = ReadPendingValue(hKey, now);
        if (lResult != ERROR_SUCCESS && lResult != ERROR_FILE_NOT_FOUND)
            return TRUE;
        if (StandsAfterWrite(now, value, wanted) && HasSettled(hKey, value, wanted, now))
            return TRUE;
        value = now;
    }
    return FailWith(ERROR_TIMEOUT);
}

// The last pair of the list that names either path, from the drive letter on, and whether its target has the
// replace mark; FALSE when a pair the program cannot read, or none, comes first.
BOOL FindLastPairOn(const CRawValue& value, const char* pszSource, const char* pszTarget, std::string& source,
                    std::string& target, bool& bMark)
{
    std::vector<CRawPair> pairs = SplitPairs(value);
    auto names = [&](const std::string& path) {
        return !path.empty() &&
               (IsSamePath(path.c_str(), pszSource) || (*pszTarget != '\0' && IsSamePath(path.c_str(), pszTarget)));
    };
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
    {
        CPendingString s = ReadString(value, it->nSource, it->nTarget - kUnit, false);
        CPendingString t = ReadString(value, it->nTarget, it->nEnd - kUnit, true);
        if (!s.bRead || !t.bRead)
            return FALSE;
        if (names(s.text) || names(t.text))
        {
            source = s.text;
            target = t.text;
            bMark = it->nEnd - it->nTarget > kUnit && value.data[it->nTarget] == '!';
            return TRUE;
        }
    }
    return FALSE;
}

// The list already ends what it does to the source and the target with this very operation, so that registering
// it again would only make the restart try it twice (a run given a file whose operation another run registered).
BOOL IsLastPendingOperation(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting)
{
    std::string fullSource, fullTarget;
    if (!GetLongFullPath(pszSource, fullSource) || (pszTarget != nullptr && !GetLongFullPath(pszTarget, fullTarget)))
        return FALSE;
    CSessionManagerKey key;
    CRawValue value;
    std::string source, target;
    bool bMark = false;
    if (OpenAndReadPendingValue(key, value) != ERROR_SUCCESS ||
        !FindLastPairOn(value, fullSource.c_str(), fullTarget.c_str(), source, target, bMark))
        return FALSE;
    return IsSamePath(source.c_str(), fullSource.c_str()) && IsSamePath(target.c_str(), fullTarget.c_str()) &&
           bMark == (bReplaceExisting != FALSE);
}

} // namespace

namespace
{
// Whether a pair of the list takes the path away (bSource) or creates it.
bool NamesPath(const CRawValue& value, const char* pszPath, BOOL bSource)
{
    for (const CRawPair& pair : SplitPairs(value))
    {
        CPendingString path = bSource ? ReadString(value, pair.nSource, pair.nTarget - kUnit, false)
                                      : ReadString(value, pair.nTarget, pair.nEnd - kUnit, true);
        if (path.bRead && !path.text.empty() && IsSamePath(path.text.c_str(), pszPath))
            return true;
    }
    return false;
}

// The last pair of a list that names each path, for finding the pairs that the list already ends with (as
// IsLastPendingOperation does for one), in one pass over the list.
class CLastPairs
{
public:
    // A pair at the end of the list, as its bytes.
    void Add(const CRawValue& value, const CRawPair& pair)
    {
        CPendingString s = ReadString(value, pair.nSource, pair.nTarget - kUnit, false);
        CPendingString t = ReadString(value, pair.nTarget, pair.nEnd - kUnit, true);
        ++m_nPairs;
        if (!s.bRead || !t.bRead)
        {
            m_nUnreadable = m_nPairs;
            return;
        }
        CLast last{m_nPairs, FoldCaseMultiByte(s.text.c_str()), FoldCaseMultiByte(t.text.c_str()),
                   pair.nEnd - pair.nTarget > kUnit && value.data[pair.nTarget] == '!'};
        m_last[last.source] = last;
        if (!last.target.empty())
            m_last[last.target] = last;
    }
    // The list already ends what it does to the pair's paths with this very pair.
    bool EndsWith(const CRawValue& value, const CRawPair& pair) const
    {
        CPendingString s = ReadString(value, pair.nSource, pair.nTarget - kUnit, false);
        CPendingString t = ReadString(value, pair.nTarget, pair.nEnd - kUnit, true);
        if (!s.bRead || !t.bRead)
            return false;
        std::string source = FoldCaseMultiByte(s.text.c_str()), target = FoldCaseMultiByte(t.text.c_str());
        const CLast* pLast = Find(source);
        const CLast* pTarget = target.empty() ? nullptr : Find(target);
        if (pLast == nullptr || (pTarget != nullptr && pTarget->nPair > pLast->nPair))
            pLast = pTarget;
        bool bMark = pair.nEnd - pair.nTarget > kUnit && value.data[pair.nTarget] == '!';
        return pLast != nullptr && pLast->nPair > m_nUnreadable && pLast->source == source &&
               pLast->target == target && pLast->bMark == bMark;
    }

private:
    struct CLast
    {
        size_t nPair;
        std::string source;
        std::string target;
        bool bMark;
    };
    const CLast* Find(const std::string& path) const
    {
        auto it = m_last.find(path);
        return it != m_last.end() ? &it->second : nullptr;
    }
    std::unordered_map<std::string, CLast> m_last;
    size_t m_nPairs = 0;
    size_t m_nUnreadable = 0;  // the number of the last pair that cannot be read, 0 for none
};

// The list's pairs with the additions after them; each addition's bAppended tells whether it went in (one that the
// list already ends with, where RegisterRegistryPair would find it so, does not).
std::vector<BYTE> WithAdditions(const CRawValue& now, const std::vector<CRegistryAddition*>& additions)
{
    std::vector<BYTE> data = PairBytes(now);
    bool bDedupe = false;
    for (CRegistryAddition* pAddition : additions)
    {
        pAddition->bAppended = true;
        bDedupe = bDedupe || pAddition->bDedupe;
    }
    CLastPairs last;
    if (bDedupe)
    {
        for (const CRawPair& pair : SplitPairs(now))
            last.Add(now, pair);
    }
    for (CRegistryAddition* pAddition : additions)
    {
        if (bDedupe)
        {
            CRawValue value;
            value.data.assign(pAddition->bytes.begin(), pAddition->bytes.end());
            CRawPair pair = SplitPairs(value).front();
            if (pAddition->bDedupe && last.EndsWith(value, pair))
            {
                pAddition->bAppended = false;
                continue;
            }
            last.Add(value, pair);
        }
        data.insert(data.end(), pAddition->bytes.begin(), pAddition->bytes.end());
    }
    return Terminated(data);
}

DWORD AddOneNow(const CRegistryAddition& addition)
{
    if (addition.bPutBack)
        return AppendRegistryPair(addition.bytes) ? 0 : GetLastError();
    const char* pszTarget = addition.target.empty() ? nullptr : addition.target.c_str();
    return RegisterRegistryPair(addition.source.c_str(), pszTarget, addition.bReplaceExisting, addition.bDedupe)
               ? 0
               : GetLastError();
}
} // namespace

BOOL RegisterRegistryPair(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting, BOOL bDedupe)
{
    // Inside a run of many (processlist, Apply) the list was just cleared of what the run read, so only a
    // registration of its own may find its operation pending already.
    if (bDedupe && IsLastPendingOperation(pszSource, pszTarget, bReplaceExisting))
        return TRUE;
    DWORD dwFlags = MOVEFILE_DELAY_UNTIL_REBOOT;
    if (bReplaceExisting)
        dwFlags |= MOVEFILE_REPLACE_EXISTING;
    SetLastError(0);
    if (SystemCalls().pfnMoveFileEx(pszSource, pszTarget, dwFlags))
    {
        OwnRegistered(pszSource, pszTarget, bReplaceExisting);
        return TRUE;
    }
    // Wine's MoveFileEx refuses to add to a list of another type without saying why.
    DWORD dwError = GetLastError();
    return FailWith(dwError != 0 ? dwError : ERROR_CANTWRITE);
}

DWORD ReadPendingRegistry(CPendingPairs& pairs)
{
    g_ownPairs.clear();
    g_loadedPairs.clear();
    CSessionManagerKey key;
    CRawValue value;
    LONG lResult = OpenAndReadPendingValue(key, value);
    if (lResult != ERROR_SUCCESS)
        return lResult == ERROR_FILE_NOT_FOUND ? 0 : static_cast<DWORD>(lResult);
    if (!IsListType(value.dwType))
        return ERROR_INVALID_DATATYPE;

    std::vector<CRawPair> raw = SplitPairs(value);
    try
    {
        pairs.reserve(pairs.size() + raw.size());
        g_loadedPairs.reserve(raw.size());
        for (const CRawPair& pair : raw)
        {
            pairs.push_back(ReadPair(value, pair));
            g_loadedPairs.push_back(RawBytes(value, pair));
            pairs.back().nId = g_loadedPairs.size() - 1;
            if (pairs.back().dwKeptError == 0 && !OwnReadPair(g_loadedPairs.back()))
                pairs.back().dwKeptError = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    catch (const std::bad_alloc&)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return IsWholeList(value, raw) ? 0 : ERROR_INVALID_DATA;
}

void KeepRegistryPair(size_t nId)
{
    if (nId < g_loadedPairs.size())
        Disown(g_ownPairs, g_loadedPairs[nId]);
}

BOOL BackupPendingRegistry()
{
    std::map<std::string, int> own;
    own.swap(g_ownPairs);
    CSessionManagerKey key;
    CRawValue value;
    LONG lResult = OpenAndReadPendingValue(key, value);
    // Without the list or the rights to it, there is nothing to take off unless this process read or
    // registered pairs.
    if (lResult == ERROR_FILE_NOT_FOUND || (lResult != ERROR_SUCCESS && own.empty()))
        return TRUE;
    if (lResult == ERROR_SUCCESS && !IsListType(value.dwType))
        return TRUE;
    std::vector<BYTE> rest = lResult == ERROR_SUCCESS ? WithoutOwn(value, own) : std::vector<BYTE>();
    // Nothing of it was this process's: the list stays as it is, and so does the backup of an earlier clearing.
    if (lResult == ERROR_SUCCESS && !rest.empty() && rest == value.data)
        return TRUE;
    if (lResult == ERROR_SUCCESS)
        lResult = SetValueW(key, kPendingBackupValueW, value.dwType, value.data.data(), static_cast<DWORD>(value.data.size()));
    if (lResult == ERROR_SUCCESS && RewriteList(key, value, [&](const CRawValue& now) { return WithoutOwn(now, own); }))
        return TRUE;
    // What is still on the list stays this process's, for a later clearing.
    DWORD dwError = lResult != ERROR_SUCCESS ? static_cast<DWORD>(lResult) : GetLastError();
    g_ownPairs.swap(own);
    return FailWith(dwError);
}

BOOL GetLoadedRegistryPair(size_t nId, std::string& bytes)
{
    if (nId >= g_loadedPairs.size())
        return FALSE;
    bytes = g_loadedPairs[nId];
    return TRUE;
}

BOOL AppendRegistryPair(const std::string& bytes)
{
    CSessionManagerKey key;
    CRawValue value;
    LONG lResult = OpenAndReadPendingValue(key, value);
    if (lResult != ERROR_SUCCESS && lResult != ERROR_FILE_NOT_FOUND)
        return FailWith(lResult);
    return RewriteList(key, value, [&](const CRawValue& now) {
        std::vector<BYTE> data = PairBytes(now);
        data.insert(data.end(), bytes.begin(), bytes.end());
        return Terminated(data);
    });
}

BOOL IsPendingRegistryPath(const char* pszPath, BOOL bSource)
{
    CSessionManagerKey key;
    CRawValue value;
    if (OpenAndReadPendingValue(key, value) != ERROR_SUCCESS)
        return FALSE;
    return NamesPath(value, pszPath, bSource);
}

BOOL MakeRegistryPair(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting, std::string& bytes)
{
    std::wstring source = SystemForm(pszSource), target = pszTarget != nullptr ? SystemForm(pszTarget) : L"";
    if (source.empty() || (pszTarget != nullptr && target.empty()))
        return FALSE;
    bytes.clear();
    AppendWide(bytes, source);
    AppendWide(bytes, (bReplaceExisting ? L"!" : L"") + target);
    return TRUE;
}

BOOL IsRegistryPairOn(const std::string& bytes, const char* pszPath, BOOL bSource)
{
    CRawValue value;
    value.data.assign(bytes.begin(), bytes.end());
    return NamesPath(value, pszPath, bSource);
}

void AppendRegistryPairs(const std::vector<CRegistryAddition*>& additions)
{
    auto fail = [&](DWORD dwError) {
        for (CRegistryAddition* pAddition : additions)
            pAddition->dwError = dwError != 0 ? dwError : ERROR_CANTWRITE;
    };
    CSessionManagerKey key;
    CRawValue value;
    LONG lResult = OpenAndReadPendingValue(key, value);
    if (lResult != ERROR_SUCCESS && lResult != ERROR_FILE_NOT_FOUND)
        return fail(static_cast<DWORD>(lResult));
    // MoveFileEx adds only to a REG_MULTI_SZ list, and whatever follows a torn pair is read by no one: such a
    // list gets each pair as MoveFileEx makes of it.
    if (value.bExists && (value.dwType != REG_MULTI_SZ || !IsWholeList(value, SplitPairs(value))))
    {
        for (CRegistryAddition* pAddition : additions)
            pAddition->dwError = AddOneNow(*pAddition);
        return;
    }
    if (!RewriteList(key, value, [&](const CRawValue& now) { return WithAdditions(now, additions); }))
        return fail(GetLastError());
    for (CRegistryAddition* pAddition : additions)
    {
        pAddition->dwError = 0;
        if (pAddition->bAppended && !pAddition->bPutBack)
            OwnRegistered(pAddition->source.c_str(), pAddition->target.empty() ? nullptr : pAddition->target.c_str(),
                          pAddition->bReplaceExisting);
    }
}

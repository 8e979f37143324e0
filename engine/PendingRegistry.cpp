#include "engine/PendingRegistry.h"

#include "engine/FileIdentity.h"
#include "engine/PathRules.h"
#include "engine/SystemInfo.h"
#include "engine/WininitStore.h"
#include "engine/Wow64.h"
#include "framework/Handle.h"
#include "framework/LongPath.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"

#include <new>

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
const char kPendingListMutex[] = "Trivalen.PendingOperations";

namespace
{
const wchar_t kPendingValueW[] = L"PendingFileRenameOperations";
const wchar_t kPendingBackupValueW[] = L"PendingFileRenameOperations.Backup";
const size_t kUnit = sizeof(wchar_t);

// The wide registry calls that keep a value's bytes. Looked up at run time: they run on the NT line only, and the
// program must load on Windows 9x/Me whatever its ADVAPI32 exports.
typedef LONG(WINAPI* PFN_REG_QUERY_VALUE_EX_W)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);

LONG QueryValueW(HKEY hKey, const wchar_t* pszName, DWORD* pType, BYTE* pData, DWORD* pcbData)
{
    static const auto pfn = GetSystemProc<PFN_REG_QUERY_VALUE_EX_W>("advapi32.dll", "RegQueryValueExW");
    return pfn != nullptr ? pfn(hKey, pszName, nullptr, pType, pData, pcbData) : ERROR_CALL_NOT_IMPLEMENTED;
}

LONG SetValueW(HKEY hKey, const wchar_t* pszName, DWORD dwType, const BYTE* pData, DWORD cbData)
{
    auto pfn = SystemCalls().pfnRegSetValueExW;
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

// What the reader makes of one pair.
enum PairKind
{
    pairRun,   // an entry that carries it out; the pair goes off the list when it is cleared
    pairGone,  // its source has gone: no entry, and the pair goes off the list as the restart would drop it
    pairKept,  // an entry that only shows it: the program cannot carry it out, and it stays on the list
};

struct CReadPair
{
    PairKind nKind = pairRun;
    std::string source;
    std::string target;
    ReplaceMark nMark = replaceNever;
    DWORD dwAttributes = INVALID_FILE_ATTRIBUTES;
    DWORD dwKeptError = 0;
};

// Classifies a pair; targets holds the targets of the pairs before it, which the restart creates, and gets this
// pair's.
CReadPair ReadPair(const CRawValue& value, const CRawPair& pair, std::unordered_set<std::string>& targets)
{
    CPendingString source = ReadString(value, pair.nSource, pair.nTarget - kUnit, false);
    CPendingString target = ReadString(value, pair.nTarget, pair.nEnd - kUnit, true);
    CReadPair read;
    read.source = source.text;
    read.target = target.text;
    read.nMark = pair.nEnd - pair.nTarget > kUnit && value.data[pair.nTarget] == '!' && value.data[pair.nTarget + 1] == 0
                     ? replaceExisting
                     : replaceNever;
    bool bMade = source.bRead && targets.count(FoldCaseMultiByte(read.source.c_str())) > 0;
    if (target.bRead && !read.target.empty())
        targets.insert(FoldCaseMultiByte(read.target.c_str()));
    if (!source.bRead || !target.bRead)
    {
        read.nKind = pairKept;
        read.dwKeptError = source.bKnown && target.bKnown ? ERROR_NO_UNICODE_TRANSLATION : kUnknownPendingForm;
        return read;
    }
    read.dwAttributes = GetRealFileAttributes(read.source.c_str());
    if (read.dwAttributes != INVALID_FILE_ATTRIBUTES)
        return read;
    // Only a source that is not there is gone; one the system cannot look at now (too many open files, a path
    // too long for the ANSI functions) is still pending.
    DWORD dwError = GetLastError();
    if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
    {
        read.nKind = bMade ? pairRun : pairGone;
        return read;
    }
    read.nKind = pairKept;
    read.dwKeptError = dwError != 0 ? dwError : ERROR_CANT_ACCESS_FILE;
    return read;
}

// The pairs of the system's list that this process has in hand, by their bytes: those its reader took (into
// entries, or as void for a source that has gone) and those its entries registered since. Clearing takes these
// off the list and writes every other pair back, so that what other processes registered in the meantime and
// what the program cannot carry out still happens at the restart.
std::map<std::string, int> g_ownPairs;
// The bytes of the pair that each entry of the last read came from, for putting a pair back.
std::unordered_map<const CFileEntry*, std::string> g_loadedPairs;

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

// Owns a pair the reader took, and remembers where an entry made of it came from; FALSE when memory ran out and
// the pair is not owned (it stays on the list).
bool OwnReadPair(const std::string& bytes, const CFileEntry* pEntry)
{
    try
    {
        ++g_ownPairs[bytes];
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    try
    {
        if (pEntry != nullptr)
            g_loadedPairs[pEntry] = bytes;
    }
    catch (const std::bad_alloc&)
    {
        // The pair cannot be put back then; the run still fails it.
    }
    return true;
}

// Opens the Session Manager key for reading and writing, as clearing needs.
LONG OpenSessionManagerKey(CRegKey& key)
{
    return key.Open(HKEY_LOCAL_MACHINE, kSessionManagerKey, KEY_READ | KEY_WRITE);
}

// The pending value's bytes; ERROR_FILE_NOT_FOUND when there is none. A value that grows between the question
// for its size and its reading is read again.
LONG ReadPendingValue(HKEY hKey, CRawValue& value)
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

// The Session Manager key opened for reading and writing, and the pending value read from it.
LONG OpenAndReadPendingValue(CRegKey& key, CRawValue& value)
{
    LONG lResult = OpenSessionManagerKey(key);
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
        Sleep(kListQuietMs);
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
    CRegKey key;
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
// The thread that holds the mutex through an outer lock, 0 when none does; written only by that thread.
volatile LONG g_nLockOwner = 0;
// A window-less run that waited out its time once does not wait again for each later registration.
DWORD g_dwTimedOut = 0;

// The mutex, global on the NT line so that runs in other sessions wait as well; Windows 9x/Me knows no such
// prefix. A name taken by another kind of object is no lock: no other name is tried.
HANDLE CreateListMutex()
{
    std::string name = IsWindowsNT() ? std::string("Global\\") + kPendingListMutex : kPendingListMutex;
    return CreateMutexA(nullptr, FALSE, name.c_str());
}
} // namespace

CPendingListLock::CPendingListLock(CPendingListWait* pWait) : m_bOwned(FALSE), m_bNested(FALSE), m_dwError(0)
{
    // The system grants a mutex at once to the thread that holds it; asking it again costs four calls to the server
    // for every operation that a long run registers.
    if (static_cast<DWORD>(InterlockedCompareExchange(&g_nLockOwner, 0, 0)) == GetCurrentThreadId())
    {
        m_bOwned = m_bNested = TRUE;
        return;
    }
    if (pWait == nullptr && g_dwTimedOut != 0)
    {
        m_dwError = g_dwTimedOut;
        return;
    }
    m_mutex.Attach(CreateListMutex());
    if (!m_mutex.IsValid())
    {
        m_dwError = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_HANDLE;
        return;
    }
    DWORD dwWait = pWait != nullptr ? pWait->Wait(m_mutex, kPendingListWaitMs)
                                    : WaitForSingleObject(m_mutex, kPendingListWaitMs);
    // A holder that ended without letting go leaves the mutex abandoned, and it is ours now.
    m_bOwned = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
    if (m_bOwned)
        InterlockedExchange(&g_nLockOwner, static_cast<LONG>(GetCurrentThreadId()));
    else if (dwWait == WAIT_TIMEOUT)
        m_dwError = ERROR_TIMEOUT;
    else
        m_dwError = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_HANDLE;
    if (pWait == nullptr && m_dwError == ERROR_TIMEOUT)
        g_dwTimedOut = m_dwError;
}

CPendingListLock::~CPendingListLock()
{
    if (m_bOwned && !m_bNested)
    {
        InterlockedExchange(&g_nLockOwner, 0);
        ReleaseMutex(m_mutex);
    }
}

namespace
{
bool CollectRegistration(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting);

// pszTarget: null for a delete. bDedupe: outside a run that holds the list, where a registration may find its very
// operation pending already, registered by another run.
BOOL RegisterNow(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting, BOOL bDedupe)
{
    // Inside a run of many (processlist, Apply) the list was just cleared of what the run read, so only a
    // registration of its own may find its operation pending already.
    if (IsWindowsNT() && bDedupe && IsLastPendingOperation(pszSource, pszTarget, bReplaceExisting))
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
    DWORD dwError = GetLastError();
    if (dwError == ERROR_CALL_NOT_IMPLEMENTED)
        return WriteWininitRename(pszSource, pszTarget);
    // Wine's MoveFileEx refuses to add to a list of another type without saying why.
    return FailWith(dwError != 0 ? dwError : ERROR_CANTWRITE);
}
} // namespace

BOOL ScheduleDelayedOperation(const char* pszSource, const char* pszTarget, int nReplaceMark)
{
    BOOL bTarget = pszTarget != nullptr && *pszTarget != '\0';
    BOOL bReplaceExisting = bTarget && (nReplaceMark == replaceExisting ||
                                        (nReplaceMark == replaceByTarget && IsExistingFile(pszTarget)));
    if (CollectRegistration(pszSource, bTarget ? pszTarget : nullptr, bReplaceExisting))
        return TRUE;
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailWith(lock.GetError());
    return RegisterNow(pszSource, bTarget ? pszTarget : nullptr, bReplaceExisting, !lock.IsNested());
}

DWORD ReadPendingRegistry(CEntryArray& entries)
{
    CPendingListLock lock;
    g_ownPairs.clear();
    g_loadedPairs.clear();
    if (!lock.IsHeld())
        return lock.GetError();
    CRegKey key;
    CRawValue value;
    LONG lResult = OpenAndReadPendingValue(key, value);
    if (lResult != ERROR_SUCCESS)
        return lResult == ERROR_FILE_NOT_FOUND ? 0 : static_cast<DWORD>(lResult);
    if (!IsListType(value.dwType))
        return ERROR_INVALID_DATATYPE;

    std::vector<CRawPair> pairs = SplitPairs(value);
    std::unordered_set<std::string> targets;
    for (const CRawPair& pair : pairs)
    {
        CReadPair read = ReadPair(value, pair, targets);
        std::string bytes = RawBytes(value, pair);
        if (read.nKind == pairGone)
        {
            if (!OwnReadPair(bytes, nullptr))
                return ERROR_NOT_ENOUGH_MEMORY;
            continue;
        }
        if (!AppendNewEntry(entries, read.source.c_str(), read.target.c_str(), read.dwAttributes, read.nMark))
            return ERROR_NOT_ENOUGH_MEMORY;
        entries.back()->m_dwKeptError = read.dwKeptError;
        if (read.nKind == pairRun && !OwnReadPair(bytes, entries.back().get()))
            entries.back()->m_dwKeptError = ERROR_NOT_ENOUGH_MEMORY;
    }
    return IsWholeList(value, pairs) ? 0 : ERROR_INVALID_DATA;
}

BOOL BackupPendingRegistry()
{
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailWith(lock.GetError());
    std::map<std::string, int> own;
    own.swap(g_ownPairs);
    CRegKey key;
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

namespace
{
bool CollectPutBack(const std::string& bytes, const CFileEntry* pEntry, bool bWininit = false);

// Appends a pair, as its bytes, to the list as it stands.
BOOL AppendPairNow(const std::string& bytes)
{
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailWith(lock.GetError());
    CRegKey key;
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

bool IsCollectedPath(const char* pszPath, BOOL bSource);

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
} // namespace

BOOL PutBackRegistryPair(const CFileEntry* pEntry)
{
    auto it = g_loadedPairs.find(pEntry);
    if (it == g_loadedPairs.end())
        return TRUE;
    return CollectPutBack(it->second, pEntry) || AppendPairNow(it->second);
}

BOOL IsPendingRegistryPath(const char* pszPath, BOOL bSource)
{
    // What a run has collected is pending for the runs' later operations, as it would be had it been written.
    if (IsCollectedPath(pszPath, bSource))
        return TRUE;
    CRegKey key;
    CRawValue value;
    if (OpenAndReadPendingValue(key, value) != ERROR_SUCCESS)
        return FALSE;
    return NamesPath(value, pszPath, bSource);
}

DWORD LoadPendingOperations(CEntryArray& entries)
{
    CPendingListLock lock;
    if (!lock.IsHeld())
        return lock.GetError();
    if (IsWindowsNT())
        return ReadPendingRegistry(entries);
    return ReadWininitRenames(entries);
}

BOOL ClearPendingOperations()
{
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailWith(lock.GetError());
    if (IsWindowsNT())
        return BackupPendingRegistry();
    return BackupWininit();
}

BOOL PutBackPendingPair(const CFileEntry* pEntry)
{
    if (IsWindowsNT())
        return PutBackRegistryPair(pEntry);
    std::string line;
    if (GetLoadedWininitLine(pEntry, line) && CollectPutBack(line, pEntry, true))
        return TRUE;
    return PutBackWininitLine(pEntry);
}

BOOL IsPendingPath(const char* pszPath, BOOL bSource)
{
    if (IsWindowsNT())
        return IsPendingRegistryPath(pszPath, bSource);
    return IsCollectedPath(pszPath, bSource) || IsWininitPath(pszPath, bSource);
}

namespace
{
// A registration collected by the live CDelayedBatch.
struct CBatchPair
{
    std::string bytes;  // source and target as the list stores them, each with its terminator; or the WININIT.INI line
    bool bPutBack;      // a pair of the last read put back as it was: no paths below
    std::string source;
    std::string target;  // empty for a delete
    BOOL bReplaceExisting;
    BOOL bDedupe;  // as RegisterNow's
    DWORD dwError;
    bool bWininit = false;  // a line of WININIT.INI, on Windows 9x/Me
    const CFileEntry* pPutBackOf = nullptr;
};

bool g_bCollecting = false;
std::vector<CBatchPair> g_batch;
// The collected pairs before this one were written, or failed.
size_t g_nBatchWritten = 0;
// The entries of the last batch whose pair could not be put back, and why.
std::map<const CFileEntry*, DWORD> g_notPutBack;

void WriteCollected();

bool Collect(CBatchPair pair)
{
    try
    {
        g_batch.push_back(std::move(pair));
        return true;
    }
    catch (const std::bad_alloc&)
    {
        // Registered at once, after what was collected before it.
        WriteCollected();
        return false;
    }
}

// Windows 9x/Me, where MoveFileEx registers nothing: the line that its answer would make the program write.
bool CollectWininitLine(const char* pszSource, const char* pszTarget)
{
    CBatchPair pair{std::string(), false, pszSource, pszTarget != nullptr ? pszTarget : "", FALSE, FALSE, 0};
    pair.bWininit = true;
    // A line the store would refuse is refused at once, by the way a single registration takes.
    return MakeWininitLine(pszSource, pszTarget, pair.bytes) && Collect(std::move(pair));
}

bool CollectRegistration(const char* pszSource, const char* pszTarget, BOOL bReplaceExisting)
{
    if (!g_bCollecting)
        return false;
    if (!IsWindowsNT())
        return CollectWininitLine(pszSource, pszTarget);
    std::wstring source = SystemForm(pszSource), target = pszTarget != nullptr ? SystemForm(pszTarget) : L"";
    // A path without the system's form is MoveFileEx's to judge, after what was collected before it.
    if (source.empty() || (pszTarget != nullptr && target.empty()))
    {
        WriteCollected();
        return false;
    }
    CBatchPair pair{std::string(), false, pszSource, pszTarget != nullptr ? pszTarget : "", bReplaceExisting, TRUE, 0};
    AppendWide(pair.bytes, source);
    AppendWide(pair.bytes, (bReplaceExisting ? L"!" : L"") + target);
    pair.bDedupe = static_cast<DWORD>(InterlockedCompareExchange(&g_nLockOwner, 0, 0)) != GetCurrentThreadId();
    return Collect(std::move(pair));
}

bool CollectPutBack(const std::string& bytes, const CFileEntry* pEntry, bool bWininit)
{
    CBatchPair pair{bytes, true, std::string(), std::string(), FALSE, FALSE, 0};
    pair.bWininit = bWininit;
    pair.pPutBackOf = pEntry;
    return g_bCollecting && Collect(std::move(pair));
}

bool IsCollectedPath(const char* pszPath, BOOL bSource)
{
    for (size_t i = g_bCollecting ? g_nBatchWritten : g_batch.size(); i < g_batch.size(); ++i)
    {
        if (g_batch[i].bWininit)
        {
            if (IsWininitLineOn(g_batch[i].bytes, pszPath, bSource))
                return true;
            continue;
        }
        CRawValue value;
        value.data.assign(g_batch[i].bytes.begin(), g_batch[i].bytes.end());
        if (NamesPath(value, pszPath, bSource))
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

// The list's pairs with the collected ones from nBegin to nEnd after them; appended tells which of these went in
// (one that the list already ends with, where RegisterNow would find it so, does not).
std::vector<BYTE> WithCollected(const CRawValue& now, size_t nBegin, size_t nEnd, std::vector<bool>& appended)
{
    std::vector<BYTE> data = PairBytes(now);
    appended.assign(nEnd - nBegin, true);
    bool bDedupe = false;
    for (size_t i = nBegin; i < nEnd; ++i)
        bDedupe = bDedupe || g_batch[i].bDedupe;
    CLastPairs last;
    if (bDedupe)
    {
        for (const CRawPair& pair : SplitPairs(now))
            last.Add(now, pair);
    }
    for (size_t i = nBegin; i < nEnd; ++i)
    {
        const std::string& bytes = g_batch[i].bytes;
        if (bDedupe)
        {
            CRawValue value;
            value.data.assign(bytes.begin(), bytes.end());
            CRawPair pair = SplitPairs(value).front();
            if (g_batch[i].bDedupe && last.EndsWith(value, pair))
            {
                appended[i - nBegin] = false;
                continue;
            }
            last.Add(value, pair);
        }
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    return Terminated(data);
}

DWORD RegisterCollectedNow(const CBatchPair& pair)
{
    if (pair.bPutBack && pair.bWininit)
        return InsertWininitLines({pair.bytes}, {false}) ? 0 : GetLastError();
    if (pair.bPutBack)
        return AppendPairNow(pair.bytes) ? 0 : GetLastError();
    CPendingListLock lock;
    if (!lock.IsHeld())
        return lock.GetError();
    const char* pszTarget = pair.target.empty() ? nullptr : pair.target.c_str();
    return RegisterNow(pair.source.c_str(), pszTarget, pair.bReplaceExisting, pair.bDedupe) ? 0 : GetLastError();
}

void FailCollected(size_t nBegin, size_t nEnd, DWORD dwError)
{
    for (size_t i = nBegin; i < nEnd; ++i)
        g_batch[i].dwError = dwError != 0 ? dwError : ERROR_CANTWRITE;
}

// Appends the pairs from nBegin to nEnd to the list in one write, as MoveFileEx would have added them one by one.
void WriteCollectedTogether(size_t nBegin, size_t nEnd)
{
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailCollected(nBegin, nEnd, lock.GetError());
    CRegKey key;
    CRawValue value;
    LONG lResult = OpenAndReadPendingValue(key, value);
    if (lResult != ERROR_SUCCESS && lResult != ERROR_FILE_NOT_FOUND)
        return FailCollected(nBegin, nEnd, static_cast<DWORD>(lResult));
    // MoveFileEx adds only to a REG_MULTI_SZ list, and whatever follows a torn pair is read by no one: such a
    // list gets each pair as MoveFileEx makes of it.
    if (value.bExists && (value.dwType != REG_MULTI_SZ || !IsWholeList(value, SplitPairs(value))))
    {
        for (size_t i = nBegin; i < nEnd; ++i)
            g_batch[i].dwError = RegisterCollectedNow(g_batch[i]);
        return;
    }
    std::vector<bool> appended;
    if (!RewriteList(key, value, [&](const CRawValue& now) { return WithCollected(now, nBegin, nEnd, appended); }))
        return FailCollected(nBegin, nEnd, GetLastError());
    for (size_t i = nBegin; i < nEnd; ++i)
    {
        const CBatchPair& pair = g_batch[i];
        if (appended[i - nBegin] && !pair.bPutBack)
            OwnRegistered(pair.source.c_str(), pair.target.empty() ? nullptr : pair.target.c_str(), pair.bReplaceExisting);
    }
}

// Appends the lines from nBegin to nEnd to WININIT.INI in one write of the file.
void WriteLinesTogether(size_t nBegin, size_t nEnd)
{
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailCollected(nBegin, nEnd, lock.GetError());
    std::vector<std::string> lines;
    std::vector<bool> registered;
    try
    {
        for (size_t i = nBegin; i < nEnd; ++i)
        {
            lines.push_back(g_batch[i].bytes);
            registered.push_back(!g_batch[i].bPutBack);
        }
    }
    catch (const std::bad_alloc&)
    {
        return FailCollected(nBegin, nEnd, ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!InsertWininitLines(lines, registered))
        FailCollected(nBegin, nEnd, GetLastError());
}

void WriteCollected()
{
    size_t nBegin = g_nBatchWritten, nEnd = g_batch.size();
    g_nBatchWritten = nEnd;
    // A single operation is registered as ever.
    if (nEnd - nBegin == 1)
        g_batch[nBegin].dwError = RegisterCollectedNow(g_batch[nBegin]);
    else if (nEnd > nBegin && g_batch[nBegin].bWininit)
        WriteLinesTogether(nBegin, nEnd);
    else if (nEnd > nBegin)
        WriteCollectedTogether(nBegin, nEnd);
    for (size_t i = nBegin; i < nEnd; ++i)
    {
        const CBatchPair& pair = g_batch[i];
        if (pair.pPutBackOf != nullptr && pair.dwError != 0)
            g_notPutBack[pair.pPutBackOf] = pair.dwError;
        else if (pair.pPutBackOf != nullptr)
            g_notPutBack.erase(pair.pPutBackOf);
    }
}
} // namespace

CDelayedBatch::CDelayedBatch() : m_bActive(!g_bCollecting)
{
    if (!m_bActive)
        return;
    g_batch.clear();
    g_nBatchWritten = 0;
    g_notPutBack.clear();
    g_bCollecting = true;
}

CDelayedBatch::~CDelayedBatch()
{
    if (!m_bActive)
        return;
    WriteCollected();
    g_bCollecting = false;
    g_batch.clear();
    g_nBatchWritten = 0;
}

size_t CDelayedBatch::GetCount() const
{
    return m_bActive ? g_batch.size() : 0;
}

void CDelayedBatch::Write()
{
    if (m_bActive)
        WriteCollected();
}

DWORD CDelayedBatch::GetError(size_t nIndex) const
{
    return m_bActive && nIndex < g_batch.size() ? g_batch[nIndex].dwError : 0;
}

DWORD GetPutBackError(const CFileEntry* pEntry)
{
    auto it = g_notPutBack.find(pEntry);
    return it != g_notPutBack.end() ? it->second : 0;
}

#include "process/HandleScan.h"

#include "engine/PathRules.h"
#include "engine/SystemInfo.h"
#include "framework/Handle.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"
#include "process/SystemHandleTable.h"

#include <winternl.h>

#include <algorithm>
#include <cstring>

namespace
{
const NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
const ULONG kProcessInformation = 5;
const ULONG kObjectNameInformation = 1;
const ULONG kMaxTableBytes = 256u << 20;
// How long a name may take, and how many workers may be left waiting before the rest is given up.
const DWORD kAnswerMs = 1000;
const int kMaxStuckWorkers = 8;
const DWORD kNameChars = 32768;
// Lower numbers that are free are given out first; a placeholder that lands on one of them is taken back.
const int kMaxPlaceholders = 32;

typedef NTSTATUS(WINAPI* PFN_QUERY_SYSTEM_INFORMATION)(ULONG nClass, PVOID pBuffer, ULONG cb, PULONG pcbNeeded);
typedef NTSTATUS(WINAPI* PFN_QUERY_OBJECT)(HANDLE h, ULONG nClass, PVOID pBuffer, ULONG cb, PULONG pcbNeeded);
typedef WCHAR(WINAPI* PFN_UPCASE_CHAR)(WCHAR c);
typedef DWORD(WINAPI* PFN_QUERY_DOS_DEVICE)(LPCWSTR pszDevice, LPWSTR pszTarget, DWORD cchMax);
typedef DWORD(WINAPI* PFN_GET_LONG_PATH_NAME)(LPCWSTR pszShort, LPWSTR pszLong, DWORD cchBuffer);
typedef decltype(CSystemCalls::pfnGetFinalPathNameByHandle) PFN_GET_FINAL_PATH_NAME;

// Looked up once: every NT process has ntdll loaded, and 9x/Me never calls these.
struct CNative
{
    PFN_QUERY_SYSTEM_INFORMATION pfnQuerySystemInformation =
        GetSystemProc<PFN_QUERY_SYSTEM_INFORMATION>("ntdll.dll", "NtQuerySystemInformation");
    PFN_QUERY_OBJECT pfnQueryObject = GetSystemProc<PFN_QUERY_OBJECT>("ntdll.dll", "NtQueryObject");
    PFN_UPCASE_CHAR pfnUpcase = GetSystemProc<PFN_UPCASE_CHAR>("ntdll.dll", "RtlUpcaseUnicodeChar");
    PFN_QUERY_DOS_DEVICE pfnQueryDosDevice = GetSystemProc<PFN_QUERY_DOS_DEVICE>("kernel32.dll", "QueryDosDeviceW");
    PFN_GET_LONG_PATH_NAME pfnGetLongPathName =
        GetSystemProc<PFN_GET_LONG_PATH_NAME>("kernel32.dll", "GetLongPathNameW");
};

const CNative& Native()
{
    static CNative native;
    return native;
}

// One whole answer of NtQuerySystemInformation, the buffer grown until the table fits.
BOOL QuerySystemTable(ULONG nClass, std::vector<BYTE>& buffer)
{
    ULONG cb = buffer.empty() ? 64u << 10 : static_cast<ULONG>(buffer.size());
    for (;;)
    {
        buffer.resize(cb);
        ULONG cbNeeded = 0;
        NTSTATUS status = Native().pfnQuerySystemInformation(nClass, buffer.data(), cb, &cbNeeded);
        if (status != kInfoLengthMismatch)
            return status >= 0;
        // The table grows between the calls while processes open handles.
        ULONG cbNext = std::max(cb * 2, cbNeeded + (64u << 10));
        if (cbNext > kMaxTableBytes)
            return FALSE;
        cb = cbNext;
    }
}

struct CHandleEntry
{
    DWORD dwProcessId;
    ULONG_PTR uHandle;
    ACCESS_MASK dwAccess;
    USHORT nType;
};

BOOL ReadHandleTable(std::vector<CHandleEntry>& entries)
{
    std::vector<BYTE> buffer;
    if (QuerySystemTable(kExtendedHandleInformation, buffer))
    {
        const SystemHandleTableEx* pTable = reinterpret_cast<const SystemHandleTableEx*>(buffer.data());
        entries.reserve(pTable->nHandles);
        for (ULONG_PTR i = 0; i < pTable->nHandles; ++i)
        {
            const SystemHandleEx& h = pTable->handles[i];
            entries.push_back({static_cast<DWORD>(h.uProcessId), h.uHandle, h.dwAccess, h.nType});
        }
        return TRUE;
    }
    if (!QuerySystemTable(kHandleInformation, buffer))
        return FALSE;
    const SystemHandleTable* pTable = reinterpret_cast<const SystemHandleTable*>(buffer.data());
    entries.reserve(pTable->nHandles);
    for (ULONG i = 0; i < pTable->nHandles; ++i)
    {
        const SystemHandle& h = pTable->handles[i];
        entries.push_back({h.nProcessId, h.nHandle, h.dwAccess, h.nType});
    }
    return TRUE;
}

// The table's type numbers differ between systems: the file type is the one of a file handle of our own.
BOOL ReadFileHandles(std::vector<CHandleEntry>& entries)
{
    char szExe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, szExe, MAX_PATH);
    CHandle own(n == 0 || n >= MAX_PATH ? INVALID_HANDLE_VALUE
                                        : CreateFileA(szExe, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_EXISTING, 0, nullptr));
    std::vector<CHandleEntry> all;
    if (!own.IsValid() || !ReadHandleTable(all))
        return FALSE;
    DWORD dwSelf = GetCurrentProcessId();
    auto it = std::find_if(all.begin(), all.end(), [&](const CHandleEntry& e) {
        return e.dwProcessId == dwSelf && e.uHandle == reinterpret_cast<ULONG_PTR>(static_cast<HANDLE>(own));
    });
    if (it == all.end())
        return FALSE;
    USHORT nFileType = it->nType;
    for (const CHandleEntry& e : all)
    {
        if (e.nType == nFileType && e.dwProcessId != dwSelf)
            entries.push_back(e);
    }
    return TRUE;
}

void Fold(std::wstring& s)
{
    for (WCHAR& c : s)
        c = Native().pfnUpcase(c);
}

std::wstring WithoutTrailingBackslash(std::wstring s)
{
    while (s.size() > 1 && s.back() == L'\\')
        s.pop_back();
    return s;
}

BOOL StartsWithNoCase(const std::wstring& s, const std::wstring& prefix)
{
    if (s.size() < prefix.size())
        return FALSE;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        if (Native().pfnUpcase(s[i]) != Native().pfnUpcase(prefix[i]))
            return FALSE;
    }
    return TRUE;
}

// \\?\C:\x and \??\C:\x are C:\x; \\?\UNC\server\share is \\server\share.
std::wstring WithoutDevicePrefix(const std::wstring& name)
{
    if (!StartsWithNoCase(name, L"\\\\?\\") && !StartsWithNoCase(name, L"\\??\\"))
        return std::wstring();
    std::wstring rest = name.substr(4);
    return StartsWithNoCase(rest, L"UNC\\") ? L"\\" + rest.substr(3) : rest;
}

CDeviceMap ReadDeviceMap()
{
    CDeviceMap devices;
    if (Native().pfnQueryDosDevice != nullptr)
    {
        for (WCHAR cDrive = L'A'; cDrive <= L'Z'; ++cDrive)
        {
            WCHAR szDrive[] = {cDrive, L':', L'\0'};
            WCHAR szDevice[MAX_PATH];
            if (Native().pfnQueryDosDevice(szDrive, szDevice, MAX_PATH) != 0)
                devices.emplace_back(szDevice, szDrive);
        }
    }
    // The network's redirectors put the server right after their own name.
    devices.emplace_back(L"\\Device\\Mup", L"\\");
    devices.emplace_back(L"\\Device\\LanmanRedirector", L"\\");
    return devices;
}

// One worker that names handles; it may be given up while a call keeps it waiting.
struct CNameJob;
struct CWorker
{
    CNameJob* pJob = nullptr;
    // Under the job's lock, apart from the count that the scan watches.
    volatile LONG nFinished = 0;
    BOOL bAbandoned = FALSE;
    LONG nCurrent = -1;
};

struct CNameItem
{
    size_t nProcess;
    CHandleEntry entry;
};

// What the workers share. It goes when the last of them and the scan are done with it, so a worker that a call
// keeps waiting past the scan finds everything it touches still there.
struct CNameJob
{
    CNameJob() { InitializeCriticalSection(&lock); }
    ~CNameJob()
    {
        for (HANDLE hProcess : processes)
            CloseHandle(hProcess);
        DeleteCriticalSection(&lock);
    }
    CNameJob(const CNameJob&) = delete;
    CNameJob& operator=(const CNameJob&) = delete;

    volatile LONG nRefs = 1;
    CRITICAL_SECTION lock;
    std::vector<HANDLE> processes;
    std::vector<CNameItem> items;
    CWidePathIndex index;
    PFN_GET_FINAL_PATH_NAME pfnGetFinalPathName = nullptr;
    CDeviceMap devices;
    LONG nNext = 0;
    CWorker workers[kMaxStuckWorkers + 1];
    std::vector<CHandleMatch> matches;
};

// Holds the job's lock while it lives.
class CJobLock
{
public:
    explicit CJobLock(CNameJob& job) : m_job(job) { EnterCriticalSection(&m_job.lock); }
    ~CJobLock() { LeaveCriticalSection(&m_job.lock); }
    CJobLock(const CJobLock&) = delete;
    CJobLock& operator=(const CJobLock&) = delete;

private:
    CNameJob& m_job;
};

void Release(CNameJob* pJob)
{
    if (InterlockedDecrement(&pJob->nRefs) == 0)
        delete pJob;
}

std::wstring ReadName(const CNameJob& job, HANDLE hFile, std::vector<WCHAR>& buffer)
{
    if (job.pfnGetFinalPathName != nullptr)
    {
        DWORD n = job.pfnGetFinalPathName(hFile, buffer.data(), kNameChars, 0);
        return n == 0 || n >= kNameChars ? std::wstring() : WithoutDevicePrefix(std::wstring(buffer.data(), n));
    }
    ULONG cbNeeded = 0;
    if (Native().pfnQueryObject(hFile, kObjectNameInformation, buffer.data(),
                                static_cast<ULONG>(buffer.size() * sizeof(WCHAR)), &cbNeeded) < 0)
        return std::wstring();
    const UNICODE_STRING* pName = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    if (pName->Buffer == nullptr)
        return std::wstring();
    return MapNtPath(std::wstring(pName->Buffer, pName->Length / sizeof(WCHAR)), job.devices);
}

void NameItem(CNameJob& job, CWorker& worker, const CNameItem& item, std::vector<WCHAR>& buffer)
{
    HANDLE hCopy = nullptr;
    if (!DuplicateHandle(job.processes[item.nProcess], reinterpret_cast<HANDLE>(item.entry.uHandle),
                         GetCurrentProcess(), &hCopy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return;
    std::wstring name = ReadName(job, hCopy, buffer);
    CloseHandle(hCopy);
    if (name.empty())
        return;
    name = WithoutTrailingBackslash(name);
    std::wstring key = name;
    Fold(key);
    std::vector<size_t> targets;
    job.index.Match(key, [&](size_t nTarget) { targets.push_back(nTarget); });
    CJobLock lock(job);
    // A worker that was given up leaves its late answers out: the scan has reported without them.
    if (worker.bAbandoned)
        return;
    for (size_t nTarget : targets)
        job.matches.push_back({item.entry.dwProcessId, item.entry.uHandle, item.entry.dwAccess, nTarget, name});
}

// The next item for the worker, or -1 when there is none or the worker was given up.
LONG TakeItem(CNameJob& job, CWorker& worker)
{
    CJobLock lock(job);
    worker.nCurrent = -1;
    if (worker.bAbandoned || job.nNext >= static_cast<LONG>(job.items.size()))
        return -1;
    worker.nCurrent = job.nNext++;
    return worker.nCurrent;
}

DWORD WINAPI NameWorker(void* pParameter)
{
    CWorker& worker = *static_cast<CWorker*>(pParameter);
    CNameJob& job = *worker.pJob;
    try
    {
        std::vector<WCHAR> buffer(kNameChars);
        for (LONG i; (i = TakeItem(job, worker)) >= 0;)
        {
            NameItem(job, worker, job.items[i], buffer);
            InterlockedIncrement(&worker.nFinished);
        }
    }
    catch (...)
    {
        // Out of memory: what was found stays, and the scan counts the item as one not named.
    }
    Release(&job);
    return 0;
}

// Waits for the worker while it answers; FALSE, with the worker given up, once it has not finished a name for
// a whole time limit. nSkipped counts the item it was on.
BOOL WaitForWorker(CNameJob& job, CWorker& worker, HANDLE hThread, int& nSkipped)
{
    LONG nSeen = -1;
    while (WaitForSingleObject(hThread, kAnswerMs) == WAIT_TIMEOUT)
    {
        if (worker.nFinished != nSeen)
        {
            nSeen = worker.nFinished;
            continue;
        }
        CJobLock lock(job);
        worker.bAbandoned = TRUE;
        nSkipped += worker.nCurrent >= 0 ? 1 : 0;
        return FALSE;
    }
    return TRUE;
}

// Runs workers until every item is named or given up; the number of items given up.
int RunWorkers(CNameJob& job)
{
    int nSkipped = 0;
    for (int nWorker = 0; nWorker <= kMaxStuckWorkers; ++nWorker)
    {
        CWorker& worker = job.workers[nWorker];
        worker.pJob = &job;
        InterlockedIncrement(&job.nRefs);
        CHandle thread(CreateThread(nullptr, 0, NameWorker, &worker, 0, nullptr));
        if (!thread.IsValid())
        {
            InterlockedDecrement(&job.nRefs);
            break;
        }
        if (!WaitForWorker(job, worker, thread, nSkipped))
            continue;
        CJobLock lock(job);
        if (job.nNext >= static_cast<LONG>(job.items.size()) && worker.nCurrent < 0)
            return nSkipped;
        // The worker ended half-way.
        nSkipped += worker.nCurrent >= 0 ? 1 : 0;
        worker.nCurrent = -1;
    }
    // No worker left to ask, or none could start: the items not yet taken are not named at all.
    CJobLock lock(job);
    nSkipped += static_cast<int>(job.items.size()) - job.nNext;
    job.nNext = static_cast<LONG>(job.items.size());
    return nSkipped;
}

// Opens each process that has file handles once; the items to name, each with its process.
void PrepareItems(CNameJob& job, const std::vector<CHandleEntry>& entries, std::vector<DWORD>& denied)
{
    std::unordered_map<DWORD, size_t> opened;
    const size_t kRefused = static_cast<size_t>(-1);
    for (const CHandleEntry& e : entries)
    {
        auto it = opened.find(e.dwProcessId);
        if (it == opened.end())
        {
            HANDLE hProcess = SystemCalls().pfnOpenProcess(PROCESS_DUP_HANDLE, FALSE, e.dwProcessId);
            // A process that has ended meanwhile is no process that could not be examined.
            if (hProcess == nullptr && GetLastError() == ERROR_ACCESS_DENIED)
                denied.push_back(e.dwProcessId);
            if (hProcess != nullptr)
                job.processes.push_back(hProcess);
            it = opened.emplace(e.dwProcessId, hProcess != nullptr ? job.processes.size() - 1 : kRefused).first;
        }
        if (it->second != kRefused)
            job.items.push_back({it->second, e});
    }
}
} // namespace

BOOL CHandleScan::IsAvailable()
{
    return IsWindowsNT() && Native().pfnQuerySystemInformation != nullptr && Native().pfnQueryObject != nullptr &&
           Native().pfnUpcase != nullptr;
}

std::wstring CHandleScan::MakeKey(const std::string& path)
{
    return MakeKey(NameToWide(GetCanonicalPath(path.c_str())));
}

std::wstring CHandleScan::MakeKey(const std::wstring& path)
{
    if (path.empty() || !IsAvailable())
        return std::wstring();
    // The system names handles by their long names; a short or differently spelt name of the same file is
    // made the same here.
    std::wstring key = path;
    if (Native().pfnGetLongPathName != nullptr)
    {
        std::vector<WCHAR> buffer(kNameChars);
        DWORD n = Native().pfnGetLongPathName(path.c_str(), buffer.data(), kNameChars);
        if (n > 0 && n < kNameChars)
            key.assign(buffer.data(), n);
    }
    key = WithoutTrailingBackslash(key);
    Fold(key);
    return key;
}

void CHandleScan::Run(const CWidePathIndex& index, DWORD dwOnlyProcess)
{
    m_matches.clear();
    m_denied.clear();
    m_nSkipped = 0;
    std::vector<CHandleEntry> entries;
    if (!IsAvailable() || index.IsEmpty() || !ReadFileHandles(entries))
        return;
    if (dwOnlyProcess != 0)
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const CHandleEntry& e) { return e.dwProcessId != dwOnlyProcess; }),
                      entries.end());

    CNameJob* pJob = new CNameJob;
    pJob->index = index;
    pJob->pfnGetFinalPathName = SystemCalls().pfnGetFinalPathNameByHandle;
    if (pJob->pfnGetFinalPathName == nullptr)
        pJob->devices = ReadDeviceMap();
    PrepareItems(*pJob, entries, m_denied);
    m_nSkipped = RunWorkers(*pJob);
    {
        CJobLock lock(*pJob);
        m_matches.swap(pJob->matches);
    }
    Release(pJob);
}

std::unordered_map<DWORD, std::string> ReadProcessNames()
{
    std::unordered_map<DWORD, std::string> names;
    std::vector<BYTE> buffer;
    if (!CHandleScan::IsAvailable() || !QuerySystemTable(kProcessInformation, buffer))
        return names;
    for (size_t nOffset = 0;;)
    {
        const SYSTEM_PROCESS_INFORMATION* pInfo = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(&buffer[nOffset]);
        const UNICODE_STRING& image = pInfo->ImageName;
        if (image.Buffer != nullptr)
            names[static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pInfo->UniqueProcessId))] =
                WideToAnsi(image.Buffer, image.Length / sizeof(WCHAR));
        if (pInfo->NextEntryOffset == 0 || nOffset + pInfo->NextEntryOffset >= buffer.size())
            break;
        nOffset += pInfo->NextEntryOffset;
    }
    return names;
}

std::wstring MapNtPath(const std::wstring& name, const CDeviceMap& devices)
{
    std::wstring path = WithoutDevicePrefix(name);
    if (!path.empty())
        return path;
    for (const auto& device : devices)
    {
        const std::wstring& prefix = device.first;
        if (StartsWithNoCase(name, prefix) && (name.size() == prefix.size() || name[prefix.size()] == L'\\'))
            return device.second + name.substr(prefix.size());
    }
    return std::wstring();
}

DWORD CloseHandleIn(HANDLE hProcess, ULONG_PTR uHandle)
{
    HANDLE hTarget = reinterpret_cast<HANDLE>(uHandle);
    HANDLE hCopy = nullptr;
    // The source is closed whatever the outcome of the copy.
    if (!DuplicateHandle(hProcess, hTarget, GetCurrentProcess(), &hCopy, 0, FALSE,
                         DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS))
        return GetLastError();
    CloseHandle(hCopy);
    CHandle placeholder(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::vector<HANDLE> elsewhere;
    for (int i = 0; placeholder.IsValid() && i < kMaxPlaceholders; ++i)
    {
        HANDLE hPlaced = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), placeholder, hProcess, &hPlaced, 0, FALSE, DUPLICATE_SAME_ACCESS) ||
            hPlaced == hTarget)
            break;
        elsewhere.push_back(hPlaced);
    }
    for (HANDLE hPlaced : elsewhere)
        DuplicateHandle(hProcess, hPlaced, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
    return 0;
}

#include "engine/BatchRun.h"

#include "engine/PendingRegistry.h"
#include "engine/Platform.h"
#include "engine/RunReport.h"
#include "engine/Wow64.h"
#include "framework/Handle.h"
#include "framework/Path.h"

#include <cstring>

namespace
{
// 0, or the listing's own refusal, read before the redirection comes back on.
DWORD FindFirstFileRedirectionOff(CFindFile& find, const char* pszPattern, WIN32_FIND_DATAA* pData)
{
    // The handle lists the folder it opened; the later FindNextFileA calls need no redirection turned off.
    CWow64RedirectionOff redirectionOff;
    if (find.FindFirst(pszPattern, pData))
        return 0;
    DWORD dwError = GetLastError();
    return dwError != 0 ? dwError : ERROR_PATH_NOT_FOUND;
}

bool IsDotName(const char* pszName)
{
    return strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0;
}

// A failure that the restart would meet as well, or a refusal the program makes for safety: the pending pair is
// done with. After any other failure (too many open files, a path too long for the ANSI functions, a registration
// the system refused) the pair is still the system's to carry out.
bool IsFinalFailure(const CFileEntry& entry)
{
    if (entry.m_nStatus == statusNoDowngrade)
        return true;
    switch (entry.m_dwLastError)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_NOT_SUPPORTED:
        return true;
    default:
        return false;
    }
}

// Runs the entries and keeps the report of the first one that failed or was refused; onRan hears each one run.
RunOutcome ExecuteAndNoteFailure(const CEntryArray& entries, BOOL bAllowDowngrade,
                                 const std::function<void(size_t)>& onRan = nullptr)
{
    std::string failure;
    RunOutcome outcome = ExecuteAll(entries, bAllowDowngrade, [&](size_t i) {
        const CFileEntry* pEntry = entries[i].get();
        if (failure.empty() && (pEntry->m_nStatus == statusFailed || pEntry->m_nStatus == statusNoDowngrade))
            failure = DescribeEntryResult(*pEntry);
        if (onRan)
            onRan(i);
    });
    outcome.strFirstFailure = failure;
    return outcome;
}

RunOutcome FailedRun(const std::string& report)
{
    RunOutcome outcome;
    outcome.nResult = statusFailed;
    outcome.strFirstFailure = report;
    return outcome;
}

RunOutcome RunPendingOperations(BOOL bAllowDowngrade)
{
    // From reading the list to registering again what is still held, no other run may change it.
    CPendingListLock lock;
    if (!lock.IsHeld())
        return FailedRun(DescribePendingListLockFailure(lock.GetError()));
    CEntryArray entries;
    DWORD dwRead = LoadPendingOperations(entries);
    BOOL bOutOfMemory = dwRead == ERROR_NOT_ENOUGH_MEMORY;
    if (!ClearPendingOperations())
        return FailedRun(DescribePendingListNotCleared(GetLastError()));
    // A pair that could not be carried out goes back where its registration again would have gone, so that the
    // list keeps its order.
    RunOutcome outcome = ExecuteAndNoteFailure(entries, bAllowDowngrade, [&](size_t i) {
        if (!entries[i]->IsDone() && entries[i]->m_nStatus != statusDelayed && !IsFinalFailure(*entries[i]))
            PutBackPendingPair(entries[i].get());
    });
    outcome.bOutOfMemory = bOutOfMemory;
    // What could not be read stays pending, and the run did not do it.
    if (dwRead != 0 && outcome.nResult != statusNoDowngrade)
    {
        outcome.nResult = statusFailed;
        outcome.strFirstFailure = DescribePendingListUnread(dwRead);
    }
    return outcome;
}
} // namespace

DWORD ExpandFolder(CEntryArray& entries, const char* pszFolder)
{
    char szPattern[MAX_PATH];
    if (strlen(pszFolder) + 4 >= MAX_PATH)
        return ERROR_FILENAME_EXCED_RANGE;
    strcpy(szPattern, pszFolder);
    strcat(szPattern, "\\*.*");

    WIN32_FIND_DATAA data;
    CFindFile find;
    DWORD dwFound = FindFirstFileRedirectionOff(find, szPattern, &data);
    if (dwFound != 0)
        return dwFound;
    do
    {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsDotName(data.cFileName))
            continue;
        char szItem[MAX_PATH];
        strcpy(szItem, pszFolder);
        if (!AppendPathComponent(szItem, data.cFileName))
            return ERROR_FILENAME_EXCED_RANGE;
        // A junction or a symbolic link is removed as itself: going through it would empty another folder.
        bool bExpand = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        DWORD dwError = bExpand ? ExpandFolder(entries, szItem) : 0;
        if (dwError != 0)
            return dwError;
        if (!AppendNewEntry(entries, szItem, nullptr, data.dwFileAttributes))
            return ERROR_NOT_ENOUGH_MEMORY;
    } while (find.FindNext(&data));
    return 0;
}

DWORD AddFolderForDelete(CEntryArray& entries, const char* pszFolder)
{
    BOOL bLink;
    {
        CWow64RedirectionOff redirectionOff;
        bLink = IsFolderLink(pszFolder);
    }
    // A folder that is itself a link goes as itself, with nothing of what lies behind it.
    if (bLink)
        return AppendNewEntry(entries, GetCanonicalPath(pszFolder).c_str(), nullptr) ? 0 : ERROR_NOT_ENOUGH_MEMORY;
    DWORD dwError = ExpandFolder(entries, pszFolder);
    if (dwError == 0 && !AppendNewEntry(entries, pszFolder, nullptr))
        dwError = ERROR_NOT_ENOUGH_MEMORY;
    return dwError;
}

RunOutcome ExecuteAll(const std::vector<CFileEntry*>& entries, BOOL bAllowDowngrade,
                      const std::function<void(size_t)>& onRan)
{
    CVolumeReuse volumeReuse;
    RunOutcome outcome;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        CFileEntry* pEntry = entries[i];
        if (pEntry->IsDone())
            continue;
        EntryStatus nStatus = pEntry->Execute(bAllowDowngrade);
        if (pEntry->IsDone())
        {
            ++outcome.nSucceeded;
            if (outcome.nResult == 0)
                outcome.nResult = nStatus;
        }
        else
        {
            if (nStatus == statusDelayed)
                ++outcome.nDelayed;
            else
                ++outcome.nFailed;
            if (outcome.nResult != statusFailed && outcome.nResult != statusNoDowngrade)
                outcome.nResult = nStatus;
        }
        if (onRan)
            onRan(i);
    }
    return outcome;
}

RunOutcome ExecuteAll(const CEntryArray& entries, BOOL bAllowDowngrade, const std::function<void(size_t)>& onRan)
{
    std::vector<CFileEntry*> run;
    run.reserve(entries.size());
    for (const std::unique_ptr<CFileEntry>& pEntry : entries)
        run.push_back(pEntry.get());
    return ExecuteAll(run, bAllowDowngrade, onRan);
}

int RunFolderDelete(const char* pszFolder, RunOutcome* pOutcome)
{
    CEntryArray entries;
    // A folder that cannot be listed is refused with the listing's own error before anything runs.
    DWORD dwError = AddFolderForDelete(entries, pszFolder);
    RunOutcome outcome = dwError == 0 ? ExecuteAndNoteFailure(entries, FALSE) : FailedRun(DescribeFailure(pszFolder, dwError));
    outcome.bOutOfMemory = dwError == ERROR_NOT_ENOUGH_MEMORY;
    if (pOutcome != nullptr)
        *pOutcome = outcome;
    return outcome.nResult;
}

int RunPendingList(BOOL bAllowDowngrade, RunOutcome* pOutcome)
{
    RunOutcome outcome = RunPendingOperations(bAllowDowngrade);
    if (pOutcome != nullptr)
        *pOutcome = outcome;
    return outcome.nResult;
}

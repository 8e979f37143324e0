#include "engine/BatchRun.h"

#include "engine/FileIdentity.h"
#include "engine/PathRules.h"
#include "engine/PendingOperations.h"
#include "engine/RunReport.h"
#include "engine/Wow64.h"
#include "framework/Handle.h"
#include "framework/LongPath.h"
#include "framework/Path.h"
#include "framework/Strings.h"

#include <new>

#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
// 0, or the listing's own refusal, read before the redirection comes back on.
DWORD FindFirstRedirectionOff(CLongFind& find, const char* pszFolder)
{
    // The handle lists the folder it opened; the later calls need no redirection turned off.
    CWow64RedirectionOff redirectionOff;
    if (find.FindFirst(pszFolder))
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
    RunOutcome outcome = ExecuteAll(entries, bAllowDowngrade, onRan);
    // Taken in the entries' order once all have run: the registrations, written together at the end, may fail
    // after later entries failed.
    for (const std::unique_ptr<CFileEntry>& pEntry : entries)
    {
        if (pEntry->m_nStatus == statusFailed || pEntry->m_nStatus == statusNoDowngrade)
        {
            outcome.strFirstFailure = DescribeEntryResult(*pEntry);
            break;
        }
    }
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
    std::vector<size_t> pairIds;
    DWORD dwRead = LoadPendingEntries(entries, &pairIds);
    BOOL bOutOfMemory = dwRead == ERROR_NOT_ENOUGH_MEMORY;
    if (!ClearPendingOperations())
        return FailedRun(DescribePendingListNotCleared(GetLastError()));
    // A pair that could not be carried out goes back where its registration again would have gone, so that the
    // list keeps its order.
    std::string notPutBack;
    RunOutcome outcome = ExecuteAndNoteFailure(entries, bAllowDowngrade, [&](size_t i) {
        const CFileEntry& entry = *entries[i];
        if (!entry.IsDone() && entry.m_nStatus != statusDelayed && !IsFinalFailure(entry) &&
            !PutBackPendingPair(pairIds[i]) && notPutBack.empty())
            notPutBack = DescribePairNotPutBack(entry, GetLastError());
    });
    // A put-back written with the run's registrations fails only once they are written.
    for (size_t i = 0; i < entries.size() && notPutBack.empty(); ++i)
    {
        if (DWORD dwError = GetPutBackError(pairIds[i]))
            notPutBack = DescribePairNotPutBack(*entries[i], dwError);
    }
    outcome.bOutOfMemory = bOutOfMemory;
    // What could not be read stays pending, and the run did not do it.
    if (dwRead != 0 && outcome.nResult != statusNoDowngrade)
    {
        outcome.nResult = statusFailed;
        outcome.strFirstFailure = DescribePendingListUnread(dwRead);
    }
    // An operation the system had pending is gone from its list: that is said before anything else.
    if (!notPutBack.empty())
    {
        outcome.nResult = statusFailed;
        outcome.strFirstFailure = notPutBack;
    }
    return outcome;
}
} // namespace

namespace
{
// The source of a pending pair as the restart will find it. FALSE for a pair that has nothing to do: its source has
// gone and no earlier pair creates it, so the restart would drop it too. Only a source that is not there has gone;
// one the system cannot look at now (too many open files, say) is still pending, with the reason in dwKeptError.
bool LookAtPendingSource(const CPendingPair& pair, bool bCreated, DWORD& dwAttributes, DWORD& dwKeptError)
{
    dwKeptError = pair.dwKeptError;
    dwAttributes = INVALID_FILE_ATTRIBUTES;
    if (dwKeptError != 0)
        return true;
    dwAttributes = GetRealFileAttributes(pair.source.c_str());
    if (dwAttributes != INVALID_FILE_ATTRIBUTES)
        return true;
    DWORD dwError = GetLastError();
    if (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND)
        return bCreated;
    dwKeptError = dwError != 0 ? dwError : ERROR_CANT_ACCESS_FILE;
    KeepPendingPair(pair);
    return true;
}
} // namespace

DWORD LoadPendingEntries(CEntryArray& entries, std::vector<size_t>* pPairIds)
{
    CPendingPairs pairs;
    DWORD dwRead = LoadPendingPairs(pairs);
    try
    {
        // The targets of the pairs so far, which the restart creates before it comes to a later pair.
        std::unordered_set<std::string> created;
        for (const CPendingPair& pair : pairs)
        {
            bool bCreated = pair.dwKeptError == 0 && created.count(FoldCaseMultiByte(pair.source.c_str())) > 0;
            if (pair.bTargetRead)
                created.insert(FoldCaseMultiByte(pair.target.c_str()));
            DWORD dwAttributes, dwKeptError;
            if (!LookAtPendingSource(pair, bCreated, dwAttributes, dwKeptError))
                continue;
            if (pPairIds != nullptr)
                pPairIds->push_back(pair.nId);
            if (!AppendNewEntry(entries, pair.source.c_str(), pair.target.c_str(), dwAttributes, pair.nMark))
            {
                if (pPairIds != nullptr)
                    pPairIds->pop_back();
                return ERROR_NOT_ENOUGH_MEMORY;
            }
            entries.back()->m_dwKeptError = dwKeptError;
        }
    }
    catch (const std::bad_alloc&)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return dwRead;
}

DWORD ExpandFolder(CEntryArray& entries, const char* pszFolder)
{
    // Listed with the wide calls on the NT line: every child's name arrives whole, whatever the code page can
    // spell, and the paths may pass MAX_PATH.
    CLongFind find;
    if (DWORD dwFound = FindFirstRedirectionOff(find, pszFolder))
        return dwFound;
    do
    {
        DWORD dwAttributes = find.m_dwAttributes;
        if ((dwAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsDotName(find.m_strName.c_str()))
            continue;
        std::string item = pszFolder;
        AppendPathComponent(item, find.m_strName.c_str());
        // Listed in full before anything goes: a child that the file calls cannot take fails the whole folder.
        if (GetPathLength(item) >= GetMaxPathLength())
            return ERROR_FILENAME_EXCED_RANGE;
        // A junction or a symbolic link is removed as itself: going through it would empty another folder.
        bool bExpand = (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        DWORD dwError = bExpand ? ExpandFolder(entries, item.c_str()) : 0;
        if (dwError != 0)
            return dwError;
        if (!AppendNewEntry(entries, item.c_str(), nullptr, dwAttributes))
            return ERROR_NOT_ENOUGH_MEMORY;
    } while (find.FindNext());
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

namespace
{
// Folds one more entry's outcome in, the entries taken in their order.
void AddOutcome(RunOutcome& outcome, const CFileEntry& entry)
{
    if (entry.IsDone())
    {
        ++outcome.nSucceeded;
        if (outcome.nResult == 0)
            outcome.nResult = entry.m_nStatus;
        return;
    }
    if (entry.m_nStatus == statusDelayed)
        ++outcome.nDelayed;
    else
        ++outcome.nFailed;
    if (outcome.nResult != statusFailed && outcome.nResult != statusNoDowngrade)
        outcome.nResult = entry.m_nStatus;
}
} // namespace

RunOutcome ExecuteAll(const std::vector<CFileEntry*>& entries, BOOL bAllowDowngrade,
                      const std::function<void(size_t)>& onRan)
{
    CVolumeReuse volumeReuse;
    // The registrations reach the system's list together once every entry has run: an entry waits for the restart
    // only from then on, and none does when the write failed.
    CDelayedBatch batch;
    std::vector<size_t> ran;
    std::vector<std::pair<size_t, size_t>> collected;  // entry, number of its registration
    for (size_t i = 0; i < entries.size(); ++i)
    {
        CFileEntry* pEntry = entries[i];
        if (pEntry->IsDone())
            continue;
        ran.push_back(i);
        size_t nCollected = batch.GetCount();
        pEntry->Execute(bAllowDowngrade);
        if (batch.GetCount() > nCollected && pEntry->m_nStatus == statusDelayed)
            collected.push_back({i, nCollected});
        else if (onRan)
            onRan(i);
    }
    batch.Write();
    for (const auto& c : collected)
    {
        DWORD dwError = batch.GetError(c.second);
        if (dwError != 0)
            entries[c.first]->FailRegistration(dwError);
        if (onRan)
            onRan(c.first);
    }
    RunOutcome outcome;
    for (size_t i : ran)
        AddOutcome(outcome, *entries[i]);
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

#include "engine/BatchRun.h"

#include "engine/PendingRegistry.h"
#include "engine/Platform.h"
#include "engine/RunReport.h"
#include "engine/Wow64.h"
#include "framework/Handle.h"

#include <shlwapi.h>

#include <cstring>

namespace
{
BOOL FindFirstFileRedirectionOff(CFindFile& find, const char* pszPattern, WIN32_FIND_DATAA* pData)
{
    // The handle lists the folder it opened; the later FindNextFileA calls need no redirection turned off.
    BOOL bFound;
    DWORD dwError;
    {
        CWow64RedirectionOff redirectionOff;
        bFound = find.FindFirst(pszPattern, pData);
        dwError = GetLastError();
    }
    // A folder that cannot be listed is reported with the listing's own error, not the redirection's.
    SetLastError(dwError);
    return bFound;
}

bool IsDotName(const char* pszName)
{
    return strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0;
}

// Runs the entries and keeps the report of the first one that failed or was refused.
RunOutcome ExecuteAndNoteFailure(const CEntryArray& entries, BOOL bAllowDowngrade)
{
    std::string failure;
    RunOutcome outcome = ExecuteAll(entries, bAllowDowngrade, [&entries, &failure](size_t i) {
        const CFileEntry* pEntry = entries[i];
        if (failure.empty() && (pEntry->m_nStatus == statusFailed || pEntry->m_nStatus == statusNoDowngrade))
            failure = DescribeEntryResult(*pEntry);
    });
    outcome.strFirstFailure = failure;
    return outcome;
}
} // namespace

BOOL ExpandFolder(CEntryArray& entries, const char* pszFolder)
{
    char szPattern[MAX_PATH];
    if (strlen(pszFolder) + 4 >= MAX_PATH)
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    strcpy(szPattern, pszFolder);
    strcat(szPattern, "\\*.*");

    WIN32_FIND_DATAA data;
    CFindFile find;
    if (!FindFirstFileRedirectionOff(find, szPattern, &data))
        return FALSE;
    do
    {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsDotName(data.cFileName))
            continue;
        char szItem[MAX_PATH];
        strcpy(szItem, pszFolder);
        if (strlen(szItem) + 1 + strlen(data.cFileName) >= MAX_PATH || !PathAppendA(szItem, data.cFileName))
        {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return FALSE;
        }
        // A junction or a symbolic link is removed as itself: going through it would empty another folder.
        bool bExpand = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (bExpand && !ExpandFolder(entries, szItem))
            return FALSE;
        if (!AppendNewEntry(entries, szItem, nullptr, data.dwFileAttributes))
            return FALSE;
    } while (find.FindNext(&data));
    return TRUE;
}

BOOL AddFolderForDelete(CEntryArray& entries, const char* pszFolder)
{
    BOOL bLink;
    {
        CWow64RedirectionOff redirectionOff;
        bLink = IsFolderLink(pszFolder);
    }
    // A folder that is itself a link goes as itself, with nothing of what lies behind it.
    if (bLink)
        return AppendNewEntry(entries, GetCanonicalPath(pszFolder).c_str(), nullptr);
    return ExpandFolder(entries, pszFolder) && AppendNewEntry(entries, pszFolder, nullptr);
}

RunOutcome ExecuteAll(const CEntryArray& entries, BOOL bAllowDowngrade, const std::function<void(size_t)>& onRan)
{
    CVolumeReuse volumeReuse;
    RunOutcome outcome;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        CFileEntry* pEntry = entries[i];
        if (pEntry->IsDone())
            continue;
        int nStatus = pEntry->Execute(bAllowDowngrade);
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

int RunFolderDelete(const char* pszFolder, RunOutcome* pOutcome)
{
    CEntryArray entries;
    RunOutcome outcome;
    if (AddFolderForDelete(entries, pszFolder))
    {
        outcome = ExecuteAndNoteFailure(entries, FALSE);
    }
    else
    {
        // The listing's own refusal; nothing has been run.
        DWORD dwError = GetLastError();
        outcome.strFirstFailure = DescribeFailure(pszFolder, dwError);
        outcome.nResult = statusFailed;
    }
    FreeEntries(entries);
    if (pOutcome != nullptr)
        *pOutcome = outcome;
    return outcome.nResult;
}

int RunPendingList(BOOL bAllowDowngrade, RunOutcome* pOutcome)
{
    // From reading the list to registering again what is still held, no other run may change it.
    CPendingListLock lock;
    CEntryArray entries;
    LoadPendingOperations(entries);
    ClearPendingOperations();
    RunOutcome outcome = ExecuteAndNoteFailure(entries, bAllowDowngrade);
    FreeEntries(entries);
    if (pOutcome != nullptr)
        *pOutcome = outcome;
    return outcome.nResult;
}

#pragma once

#include "engine/PendingPair.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

enum EntryAction
{
    actionRename = 1,
    actionDelete = 2,
    actionMove = 3,
    actionReplace = 4,
};

enum EntryStatus
{
    statusNone = 0,
    statusFailed = 1,
    statusNoDowngrade = 2,
    statusReplaced = 3,
    statusMoved = 4,
    statusDeleted = 5,
    statusDelayed = 6,
};

// One rename, delete, move or replace of a file or folder, and the outcome of its last attempt.
class CFileEntry
{
public:
    CFileEntry(const char* pszSource, const char* pszTarget);
    // dwSourceAttributes: the source's attributes as the caller has just found them (a folder listing); the mark is
    // known before classifying, so that a target the mark makes no replace of is not looked up.
    CFileEntry(const char* pszSource, const char* pszTarget, DWORD dwSourceAttributes,
               ReplaceMark nReplaceMark = replaceByTarget);
    virtual ~CFileEntry();
    CFileEntry(const CFileEntry&) = delete;
    CFileEntry& operator=(const CFileEntry&) = delete;

    void Classify();
    EntryStatus Execute(BOOL bAllowDowngrade);
    // The registration that Execute made for the restart did not reach the system (a run writes its registrations
    // together, after every entry has run): the entry fails with that reason, and the read-only flag that Execute
    // cleared for the restart comes back.
    void FailRegistration(DWORD dwError);

    int GetImageIndex() const;
    int GetOverlayIndex() const;
    BOOL IsSameOperation(const char* pszSource, const char* pszTarget) const;
    BOOL IsDone() const;

    std::string GetStatusText() const;
    std::string GetDescription() const;
    std::string GetLogPath() const;
    std::string GetLogText() const;

    std::string GetSource() const { return m_strSource; }
    std::string GetTarget() const { return m_strTarget; }

    std::string m_strSource;
    std::string m_strTarget;
    DWORD m_dwLastError;
    BOOL m_bProtected;
    BOOL m_bFolder;
    EntryStatus m_nStatus;
    EntryAction m_nAction;
    ReplaceMark m_nReplaceMark;
    // Why a pair of a pending list that the program cannot carry out is only shown, never run; 0 for any other.
    // Such a pair stays on the list: it waits for the restart, which carries it out, unless its form is one the
    // program does not know (kUnknownPendingForm), which fails.
    DWORD m_dwKeptError;

private:
    void Classify(DWORD dwSourceAttributes);
    // The source is gone: a pair of the pending list that follows an earlier one waits with it for the restart.
    EntryStatus ExecuteWithoutSource();
    // A pair without the replace mark onto an existing target: never an overwrite.
    EntryStatus ExecuteOntoKeptTarget();
    // dwDeleteError: the refusal of a DeleteFileA just tried on the source, 0 when none was tried.
    EntryStatus ExecuteDelete(BOOL bFile, DWORD dwAttributes, DWORD dwDeleteError);
    EntryStatus ExecuteTransfer(BOOL bFile, DWORD dwAttributes, BOOL bAllowDowngrade);
    EntryStatus ExecuteMove(BOOL bFile, DWORD dwAttributes);
    EntryStatus ExecuteReplace(BOOL bAllowDowngrade);
    EntryStatus ReplaceNowOrLater(DWORD dwTargetAttributes);
    DWORD CheckTransfer(BOOL bFile) const;
    // After a refusal that may mean "in use": TRUE, with ERROR_ACCESS_DENIED, when the file (null: none to ask about)
    // is one that the restart could not change either.
    BOOL IsRefusedForGood(const char* pszFile);
    EntryStatus ScheduleOrFail(const char* pszTarget, ReplaceMark nReplaceMark, BOOL bSourceInFolder = FALSE,
                               BOOL bTargetInFolder = FALSE);
    // Keeps the read-only flag cleared for a registration, to put back should it fail (FailRegistration).
    void KeepClearedFlag(const char* pszPath, DWORD dwAttributes);

    std::string m_strFlagCleared;  // empty when Execute cleared no flag that a registration keeps cleared
    DWORD m_dwClearedAttributes;
};

// Entries collected before they reach the list, each owned by the array until the list takes it.
typedef std::vector<std::unique_ptr<CFileEntry>> CEntryArray;

// Creates an entry at the end of the array; FALSE, with the array as it was, when memory runs out.
BOOL AppendNewEntry(CEntryArray& entries, const char* pszSource, const char* pszTarget);
// The same for a source whose attributes the caller has just found, and with its replace mark.
BOOL AppendNewEntry(CEntryArray& entries, const char* pszSource, const char* pszTarget, DWORD dwSourceAttributes,
                    ReplaceMark nReplaceMark = replaceByTarget);

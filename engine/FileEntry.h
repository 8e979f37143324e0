#pragma once

#include <windows.h>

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

// How a registration for the restart treats a target that exists: as the disk says when it is made, or as the
// pending list that the entry was read from said (its "!" mark, kept so that the entry does what the restart would).
enum ReplaceMark
{
    replaceByTarget = 0,
    replaceExisting = 1,
    replaceNever = 2,
};

// One rename, delete, move or replace of a file or folder, and the outcome of its last attempt.
class CFileEntry
{
public:
    CFileEntry(const char* pszSource, const char* pszTarget);
    // dwSourceAttributes: the source's attributes as the caller has just found them (a folder listing); the mark is
    // known before classifying, so that a target the mark makes no replace of is not looked up.
    CFileEntry(const char* pszSource, const char* pszTarget, DWORD dwSourceAttributes,
               int nReplaceMark = replaceByTarget);
    virtual ~CFileEntry();
    CFileEntry(const CFileEntry&) = delete;
    CFileEntry& operator=(const CFileEntry&) = delete;

    void Classify();
    // Keeps the "!" mark of the pending pair the entry was read from (ReplaceMark).
    void SetReplaceMark(int nReplaceMark);
    int Execute(BOOL bAllowDowngrade);

    int GetImageIndex() const;
    int GetOverlayIndex() const;
    BOOL IsSameOperation(const char* pszSource, const char* pszTarget) const;
    BOOL IsDone() const;

    std::string GetStatusText() const;
    std::string GetDescription() const;
    std::string GetLogPath() const;
    std::string GetLogText() const;

    // The two members that show windows; they live in ui/FileEntryUi.cpp, so the engine itself shows none.
    // Edit lets the user change the target in the rename or the update dialog; TRUE when a new target was confirmed.
    BOOL Edit();
    // The entry's context menu (Edit, the processes of the source and of the target), its commands to hOwner.
    void TrackContextMenu(POINT point, HWND hOwner) const;

    std::string GetSource() const { return m_strSource; }
    std::string GetTarget() const { return m_strTarget; }

    std::string m_strSource;
    std::string m_strTarget;
    DWORD m_dwLastError;
    BOOL m_bProtected;
    BOOL m_bInList;
    BOOL m_bFolder;
    int m_nStatus;
    int m_nAction;
    int m_nReplaceMark;
    // Why a pair of a pending list that the program cannot carry out is only shown, never run; 0 for any other.
    // Such a pair stays on the list: it waits for the restart, which carries it out, unless its form is one the
    // program does not know (kUnknownPendingForm), which fails.
    DWORD m_dwKeptError;

private:
    void Classify(DWORD dwSourceAttributes);
    // The source is gone: a pair of the pending list that follows an earlier one waits with it for the restart.
    int ExecuteWithoutSource();
    // A pair without the replace mark onto an existing target: never an overwrite.
    int ExecuteOntoKeptTarget();
    // dwDeleteError: the refusal of a DeleteFileA just tried on the source, 0 when none was tried.
    int ExecuteDelete(BOOL bFile, DWORD dwAttributes, DWORD dwDeleteError);
    int ExecuteTransfer(BOOL bFile, BOOL bAllowDowngrade);
    int ExecuteMove(BOOL bFile);
    int ExecuteReplace(BOOL bAllowDowngrade);
    int ReplaceNowOrLater(DWORD dwTargetAttributes);
    DWORD CheckTransfer(BOOL bFile) const;
    // After a refusal that may mean "in use": TRUE, with ERROR_ACCESS_DENIED, when the file (null: none to ask about)
    // is one that the restart could not change either.
    BOOL IsRefusedForGood(const char* pszFile);
    int ScheduleOrFail(const char* pszTarget, int nReplaceMark);
};

// The reason given to a pending pair whose form the program does not know: it cannot tell what the restart makes
// of such a pair.
const DWORD kUnknownPendingForm = ERROR_NOT_SUPPORTED;

// Entries collected before they reach the list; whoever holds the array frees it with FreeEntries.
typedef std::vector<CFileEntry*> CEntryArray;

// Creates an entry at the end of the array; on lack of memory shows string 26 and returns FALSE.
BOOL AppendNewEntry(CEntryArray& entries, const char* pszSource, const char* pszTarget);
// The same for a source whose attributes the caller has just found, and with its replace mark.
BOOL AppendNewEntry(CEntryArray& entries, const char* pszSource, const char* pszTarget, DWORD dwSourceAttributes,
                    int nReplaceMark = replaceByTarget);
// Deletes the entries that no list has taken over and empties the array.
void FreeEntries(CEntryArray& entries);

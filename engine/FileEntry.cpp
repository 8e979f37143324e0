#include "engine/FileEntry.h"

#include "engine/FileIdentity.h"
#include "engine/FileVersionInfo.h"
#include "engine/PathRules.h"
#include "engine/PendingOperations.h"
#include "engine/Protection.h"
#include "engine/SystemInfo.h"
#include "engine/Wow64.h"
#include "framework/Handle.h"
#include "framework/LongPath.h"
#include "framework/Path.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"
#include "resource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// What SetFileAttributesA takes, of the attributes that a file carries over a replace.
const DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
const char kTempPrefix[] = "trv";
const char kTempExtension[] = ".tmp";
// Temporary names tried beside one target before the replace gives up.
const DWORD kTempTries = 4096;

// ReplaceFile reports a target that it could not take away as ERROR_UNABLE_TO_REMOVE_REPLACED.
bool IsInUseError(DWORD dwError)
{
    return dwError == ERROR_ACCESS_DENIED || dwError == ERROR_SHARING_VIOLATION ||
           dwError == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Sets the attributes as they were read; FILE_ATTRIBUTE_NORMAL, which is valid only alone, stands for none.
BOOL SetKeptAttributes(const char* pszPath, DWORD dwAttributes)
{
    DWORD dwKept = dwAttributes & kKeptAttributes;
    return LongSetFileAttributes(pszPath, dwKept != 0 ? dwKept : FILE_ATTRIBUTE_NORMAL);
}

// Clears a read-only flag, which stands in the way of a delete or of a replace, now and at the restart alike.
BOOL ClearReadOnly(const char* pszPath, DWORD dwAttributes)
{
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY) &&
           SetKeptAttributes(pszPath, dwAttributes & ~FILE_ATTRIBUTE_READONLY);
}

// Opens the target as a write over it would, so that a target in use is known before anything is written.
DWORD ProbeTarget(const char* pszTarget)
{
    BOOL bNT = IsWindowsNT();
    DWORD dwAccess = GENERIC_WRITE | (bNT ? DELETE : 0);
    DWORD dwShare = FILE_SHARE_READ | FILE_SHARE_WRITE | (bNT ? FILE_SHARE_DELETE : 0);
    CHandle file(LongCreateFile(pszTarget, dwAccess, dwShare, OPEN_EXISTING, 0));
    return file.IsValid() ? 0 : GetLastError();
}

// How many hex digits a temporary name of at most nRoom bytes holds: eight between "trv" and ".tmp", else as many
// as fit after a "~" (one alone in a room of one byte).
size_t TempNameDigits(size_t nRoom)
{
    if (nRoom >= strlen(kTempPrefix) + 8 + strlen(kTempExtension))
        return 8;
    return nRoom <= 1 ? nRoom : std::min<size_t>(nRoom - 1, 8);
}

std::string MakeTempName(DWORD dwNumber, size_t nRoom)
{
    char szDigits[9];
    snprintf(szDigits, sizeof(szDigits), "%08lx", static_cast<unsigned long>(dwNumber));
    size_t nDigits = TempNameDigits(nRoom);
    std::string digits(szDigits + 8 - nDigits);
    if (nDigits == 8 && nRoom >= strlen(kTempPrefix) + 8 + strlen(kTempExtension))
        return kTempPrefix + digits + kTempExtension;
    return nRoom <= 1 ? digits : "~" + digits;
}

// A new, empty file beside the target, on the target's volume, its path within what the file calls take. The name
// is built here: the system's own builder cuts a name that does not fit without ending it.
DWORD CreateTempBeside(const char* pszTarget, std::string& temp)
{
    std::string folder = pszTarget;
    RemoveFileSpec(folder);
    if (folder.empty())
        folder = ".";
    // A root keeps its backslash; a folder's last byte may be the second half of a double-byte character.
    AddBackslash(folder);
    size_t nLength = GetPathLength(folder);
    if (nLength >= GetMaxPathLength() - 1)
        return ERROR_FILENAME_EXCED_RANGE;
    size_t nRoom = GetMaxPathLength() - 1 - nLength;
    DWORD dwStart = GetTickCount() ^ (GetCurrentProcessId() << 16);
    size_t nDigits = TempNameDigits(nRoom);
    DWORD dwTries = nDigits >= 3 ? kTempTries : 1u << (4 * nDigits);
    for (DWORD i = 0; i < dwTries; ++i)
    {
        temp = folder + MakeTempName(dwStart + i, nRoom);
        CHandle file(LongCreateFile(temp.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
        if (file.IsValid())
            return 0;
        DWORD dwError = GetLastError();
        if (dwError != ERROR_FILE_EXISTS && dwError != ERROR_ALREADY_EXISTS)
            return dwError;
    }
    temp.clear();
    return ERROR_FILE_EXISTS;
}

// The copy takes the source's attributes, a read-only one included, which would keep it from going.
void RemoveTemp(const std::string& temp)
{
    LongSetFileAttributes(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    LongDeleteFile(temp.c_str());
}

// Windows 9x/Me has no ReplaceFileA: the old target steps aside under a temporary name until the new one is in place.
DWORD SwapByRenames(const char* pszNew, const char* pszTarget)
{
    std::string aside;
    DWORD dwError = CreateTempBeside(pszTarget, aside);
    if (dwError != 0)
        return dwError;
    LongDeleteFile(aside.c_str());
    if (!LongMoveFile(pszTarget, aside.c_str()))
        return GetLastError();
    if (!LongMoveFile(pszNew, pszTarget))
    {
        dwError = GetLastError();
        LongMoveFile(aside.c_str(), pszTarget);
        return dwError;
    }
    RemoveTemp(aside);
    return 0;
}

// The source moved over the target, as the restart does with a pending pair that carries the replace mark.
DWORD MoveOver(const char* pszSource, const char* pszTarget)
{
    if (SystemCalls().pfnMoveFileEx(pszSource, pszTarget, MOVEFILE_REPLACE_EXISTING))
        return 0;
    DWORD dwError = GetLastError();
    return dwError == ERROR_CALL_NOT_IMPLEMENTED ? SwapByRenames(pszSource, pszTarget) : dwError;
}

// A rename to the same name in other letter case; the system may take no other call for it than a rename.
BOOL RenameLetterCase(const char* pszSource, const char* pszTarget)
{
    if (SystemCalls().pfnMoveFileEx(pszSource, pszTarget, 0))
        return TRUE;
    return GetLastError() == ERROR_CALL_NOT_IMPLEMENTED && LongMoveFile(pszSource, pszTarget);
}

DWORD PutInPlace(const char* pszTemp, const char* pszTarget)
{
    // ReplaceFileA would take away the file behind a link, and the link would become a copy: a rename over the
    // link replaces the link alone.
    if (IsFileLink(pszTarget))
        return SystemCalls().pfnMoveFileEx(pszTemp, pszTarget, MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
    // Not in the 9x/Me kernel (nor in NT 4), which swaps by renames.
    if (LongReplaceFile(pszTarget, pszTemp, REPLACEFILE_IGNORE_MERGE_ERRORS))
        return 0;
    DWORD dwError = GetLastError();
    if (dwError == ERROR_CALL_NOT_IMPLEMENTED)
        return SwapByRenames(pszTemp, pszTarget);
    // Without a backup name the system may have removed the old file before it failed to rename the new one.
    if (!PathExists(pszTarget) && LongMoveFile(pszTemp, pszTarget))
        return 0;
    return dwError;
}

// The old target stays whole until a complete copy of the source is ready beside it; the new file then carries the
// old one's attributes. bTempRefused: the copy could not be made beside the target, which no restart changes.
DWORD CopyThroughTemp(const char* pszSource, const char* pszTarget, DWORD dwAttributes, BOOL& bTempRefused)
{
    bTempRefused = FALSE;
    DWORD dwError = ProbeTarget(pszTarget);
    if (dwError != 0)
        return dwError;
    std::string temp;
    dwError = CreateTempBeside(pszTarget, temp);
    if (dwError != 0)
    {
        bTempRefused = TRUE;
        return dwError;
    }
    dwError = LongCopyFile(pszSource, temp.c_str(), FALSE) ? PutInPlace(temp.c_str(), pszTarget) : GetLastError();
    if (dwError != 0)
    {
        RemoveTemp(temp);
        return dwError;
    }
    // Wine's ReplaceFileA, the renames and a rename over a link leave the new file the copy's attributes.
    SetKeptAttributes(pszTarget, dwAttributes);
    return 0;
}
} // namespace

CFileEntry::CFileEntry(const char* pszSource, const char* pszTarget)
    : CFileEntry(pszSource, pszTarget, INVALID_FILE_ATTRIBUTES)
{
}

CFileEntry::CFileEntry(const char* pszSource, const char* pszTarget, DWORD dwSourceAttributes,
                       ReplaceMark nReplaceMark)
    : m_strSource(pszSource ? pszSource : ""),
      m_strTarget(pszTarget ? pszTarget : ""),
      m_dwLastError(0),
      m_bProtected(FALSE),
      m_bFolder(FALSE),
      m_nStatus(statusNone),
      m_nAction(actionDelete),
      m_nReplaceMark(nReplaceMark),
      m_dwKeptError(0),
      m_dwClearedAttributes(0)
{
    // A link is asked about its own path, as before: what a listing reports for one need not be what the query
    // answers. Plain items are taken as listed.
    if (dwSourceAttributes == INVALID_FILE_ATTRIBUTES || (dwSourceAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        Classify();
    else
        Classify(dwSourceAttributes);
}

CFileEntry::~CFileEntry() = default;

void CFileEntry::Classify()
{
    Classify(GetRealFileAttributes(m_strSource.c_str()));
}

void CFileEntry::Classify(DWORD dwSourceAttributes)
{
    // The protection check answers by the name; with the redirection off, system DLLs that it may load on its way
    // would not load.
    m_bProtected = IsProtectedFile(m_strSource.c_str()) || IsProtectedFile(m_strTarget.c_str());
    CWow64RedirectionOff redirectionOff;
    m_bFolder = dwSourceAttributes != INVALID_FILE_ATTRIBUTES && (dwSourceAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (m_strTarget.empty())
        m_nAction = actionDelete;
    else if (m_bFolder)
        m_nAction = actionMove;
    // The target found there is the source itself, under the name it is to take.
    else if (IsCaseOnlyRename(m_strSource.c_str(), m_strTarget.c_str()))
        m_nAction = actionRename;
    else if (m_nReplaceMark != replaceNever && PathExists(m_strTarget.c_str()))
        m_nAction = actionReplace;
    else if (IsSameFolder(m_strSource.c_str(), m_strTarget.c_str()))
        m_nAction = actionRename;
    else
        m_nAction = actionMove;
}

EntryStatus CFileEntry::Execute(BOOL bAllowDowngrade)
{
    // A replace reads versions with the redirection off, and the version library must be loaded with it on.
    if (m_nAction == actionReplace && !bAllowDowngrade)
        CanReadVersions();
    CWow64RedirectionOff redirectionOff;
    m_dwLastError = 0;
    m_nStatus = statusFailed;
    m_strFlagCleared.clear();
    // A pending pair that the program cannot carry out stays on the list as it is, untouched.
    if (m_dwKeptError != 0)
    {
        m_dwLastError = m_dwKeptError;
        if (m_dwKeptError != kUnknownPendingForm)
            m_nStatus = statusDelayed;
        return m_nStatus;
    }
    // A device takes whatever is written to it and reports success; a stream is a part of a file that the system
    // keeps under the file's name.
    const char* pszSource = m_strSource.c_str();
    const char* pszTarget = m_strTarget.c_str();
    if (IsDeviceName(pszSource) || HasStreamPart(pszSource) ||
        (!m_strTarget.empty() && (IsDeviceName(pszTarget) || HasStreamPart(pszTarget))))
    {
        m_dwLastError = ERROR_INVALID_NAME;
        return m_nStatus;
    }
    // DeleteFileA removes nothing but a file and, when it refuses, has touched nothing: the way below then runs as
    // if it had not been tried, and takes its answer where it would only ask the same again. A big folder's files
    // go with one call each.
    DWORD dwDeleteError = 0;
    if (m_nAction == actionDelete && !m_bFolder)
    {
        if (LongDeleteFile(pszSource))
        {
            m_nStatus = statusDeleted;
            return m_nStatus;
        }
        dwDeleteError = GetLastError();
    }
    DWORD dwAttributes = LongGetFileAttributes(pszSource);
    BOOL bFile = dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
    BOOL bFolder = dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (bFolder)
        CVolumeReuse::Forget();
    if (!bFile && !bFolder)
        return ExecuteWithoutSource();
    // Without its "!" mark the restart leaves an existing target alone and fails the rename, unless an operation
    // pending before it takes the target away; the run does the same. A file's own move refuses a target that
    // exists as the restart's rename does, which spares the look at a name that is mostly not there.
    if (m_nReplaceMark == replaceNever && !m_strTarget.empty() && !bFile && PathExists(pszTarget) &&
        !IsCaseOnlyRename(pszSource, pszTarget))
        return ExecuteOntoKeptTarget();
    m_nStatus = m_nAction == actionDelete ? ExecuteDelete(bFile, dwAttributes, dwDeleteError)
                                          : ExecuteTransfer(bFile, dwAttributes, bAllowDowngrade);
    // A folder moved or removed may change the volume that a path leads to.
    if (bFolder)
        CVolumeReuse::Forget();
    return m_nStatus;
}

EntryStatus CFileEntry::ExecuteWithoutSource()
{
    m_dwLastError = ERROR_FILE_NOT_FOUND;
    // A pending operation on what an earlier one creates at the restart follows it there.
    if (m_nReplaceMark != replaceByTarget && IsPendingPath(m_strSource.c_str(), FALSE))
    {
        DWORD dwRefusal = m_strTarget.empty() ? 0 : CheckTransfer(FALSE);
        if (dwRefusal != 0)
            m_dwLastError = dwRefusal;
        else
            m_nStatus = ScheduleOrFail(m_strTarget.empty() ? nullptr : m_strTarget.c_str(), m_nReplaceMark);
    }
    return m_nStatus;
}

EntryStatus CFileEntry::ExecuteOntoKeptTarget()
{
    m_dwLastError = CheckTransfer(FALSE);
    if (m_dwLastError == 0)
    {
        m_dwLastError = ERROR_ALREADY_EXISTS;
        if (IsPendingPath(m_strTarget.c_str(), TRUE))
            m_nStatus = ScheduleOrFail(m_strTarget.c_str(), m_nReplaceMark);
    }
    return m_nStatus;
}

EntryStatus CFileEntry::ExecuteDelete(BOOL bFile, DWORD dwAttributes, DWORD dwDeleteError)
{
    const char* pszSource = m_strSource.c_str();
    if (!bFile && IsLinkOpenedThrough(pszSource))
    {
        m_dwLastError = ERROR_NOT_SUPPORTED;
        return statusFailed;
    }
    // Of the attributes only read-only stands in a delete's way; hidden and system files go as they are.
    BOOL bCleared = ClearReadOnly(pszSource, dwAttributes);
    // With nothing cleared, a file would refuse the same delete again.
    BOOL bAskAgain = !bFile || bCleared || dwDeleteError == 0;
    if (bAskAgain && (bFile ? LongDeleteFile(pszSource) : LongRemoveDirectory(pszSource)))
        return statusDeleted;
    m_dwLastError = bAskAgain ? GetLastError() : dwDeleteError;
    EntryStatus nStatus = statusFailed;
    if (m_dwLastError == ERROR_ACCESS_DENIED || m_dwLastError == ERROR_SHARING_VIOLATION ||
        m_dwLastError == ERROR_DIR_NOT_EMPTY)
        nStatus = ScheduleOrFail(nullptr, m_nReplaceMark);
    // The restart deletes no read-only file, so a registered delete leaves the flag cleared; one that will not
    // happen gets it back.
    if (bCleared && nStatus == statusFailed)
        SetKeptAttributes(pszSource, dwAttributes);
    else if (bCleared && nStatus == statusDelayed)
        KeepClearedFlag(pszSource, dwAttributes);
    return nStatus;
}

DWORD CFileEntry::CheckTransfer(BOOL bFile) const
{
    const char* pszSource = m_strSource.c_str();
    const char* pszTarget = m_strTarget.c_str();
    // Onto itself: the copy would read what it overwrites, and a folder would be removed as its own empty target.
    // A file to move or rename had no target when it was classified, so only another spelling of its own path
    // can make the target itself; the identities, whose lookups of a missing name are slow, are left unread.
    // A new letter case of the name is a rename.
    BOOL bSame = bFile && m_nAction != actionReplace
                     ? IsSamePath(GetCanonicalPath(pszSource).c_str(), GetCanonicalPath(pszTarget).c_str())
                     : IsSameFileObject(pszSource, pszTarget);
    if (bSame && !IsCaseOnlyRename(pszSource, pszTarget))
        return ERROR_INVALID_PARAMETER;
    if (!bFile && IsInsideFolder(pszTarget, pszSource))
        return ERROR_INVALID_PARAMETER;
    if (!bFile && IsLinkOpenedThrough(pszSource))
        return ERROR_NOT_SUPPORTED;
    return 0;
}

EntryStatus CFileEntry::ExecuteTransfer(BOOL bFile, DWORD dwAttributes, BOOL bAllowDowngrade)
{
    m_dwLastError = CheckTransfer(bFile);
    if (m_dwLastError != 0)
        return statusFailed;
    if (bFile && m_nAction == actionReplace)
        return ExecuteReplace(bAllowDowngrade);
    return ExecuteMove(bFile, dwAttributes);
}

EntryStatus CFileEntry::ExecuteMove(BOOL bFile, DWORD dwAttributes)
{
    const char* pszSource = m_strSource.c_str();
    const char* pszTarget = m_strTarget.c_str();
    BOOL bCaseOnly = IsCaseOnlyRename(pszSource, pszTarget);
    // An empty folder at the target gives way to the folder that moves there; a full one stays and fails the move.
    // A link standing there is no empty folder: removing it could remove the folder behind it. Under a new letter
    // case the target is the folder itself.
    if (!bFile && !bCaseOnly && !IsFolderLink(pszTarget))
        LongRemoveDirectory(pszTarget);
    if (bCaseOnly ? RenameLetterCase(pszSource, pszTarget) : LongMoveFile(pszSource, pszTarget))
        return statusMoved;
    m_dwLastError = GetLastError();
    BOOL bKeepsTarget = bFile && !bCaseOnly && m_nReplaceMark == replaceNever;
    if (bKeepsTarget && (m_dwLastError == ERROR_ALREADY_EXISTS || m_dwLastError == ERROR_FILE_EXISTS))
        return ExecuteOntoKeptTarget();
    if (!IsInUseError(m_dwLastError))
        return statusFailed;
    // A file in use refuses the move before the target is looked at.
    if (bKeepsTarget && PathExists(pszTarget))
        return ExecuteOntoKeptTarget();
    if (IsRefusedForGood(bFile ? pszSource : nullptr))
        return statusFailed;
    // The name that exists is the source's own: nothing to replace. What was just found of the two paths tells
    // which of them lies on the volume of its folder.
    BOOL bSourceInFolder = bFile && !(dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    return ScheduleOrFail(pszTarget, bCaseOnly ? replaceNever : m_nReplaceMark, bSourceInFolder, bKeepsTarget);
}

EntryStatus CFileEntry::ExecuteReplace(BOOL bAllowDowngrade)
{
    const char* pszSource = m_strSource.c_str();
    const char* pszTarget = m_strTarget.c_str();
    if (!bAllowDowngrade)
    {
        // Without the version library a downgrade cannot be told from an upgrade: refused, nothing touched.
        if (!CanReadVersions())
        {
            m_dwLastError = ERROR_MOD_NOT_FOUND;
            return statusFailed;
        }
        CFileVersionInfo source, target;
        source.Read(pszSource);
        target.Read(pszTarget);
        if (IsNewerVersion(target, source))
            return statusNoDowngrade;
    }
    // A folder standing at the target refuses the copy for what it is, not for being in use: a move
    // registered for the restart could not take its place either.
    if (IsExistingFolder(pszTarget))
    {
        m_dwLastError = ERROR_ACCESS_DENIED;
        return statusFailed;
    }
    // A read-only target refuses a replace now and at the restart; the flag comes back with the other attributes
    // when the replace is done, and alone when it will not happen.
    DWORD dwAttributes = LongGetFileAttributes(pszTarget);
    BOOL bCleared = ClearReadOnly(pszTarget, dwAttributes);
    EntryStatus nStatus = ReplaceNowOrLater(dwAttributes);
    if (bCleared && nStatus == statusFailed)
        SetKeptAttributes(pszTarget, dwAttributes);
    else if (bCleared && nStatus == statusDelayed)
        KeepClearedFlag(pszTarget, dwAttributes);
    return nStatus;
}

EntryStatus CFileEntry::ReplaceNowOrLater(DWORD dwTargetAttributes)
{
    const char* pszSource = m_strSource.c_str();
    const char* pszTarget = m_strTarget.c_str();
    // A pair of the pending list with the replace mark is run as the restart runs it: the source moves over the
    // target. Any other replace copies, and the source stays.
    BOOL bTempRefused = FALSE;
    m_dwLastError = m_nReplaceMark == replaceExisting
                        ? MoveOver(pszSource, pszTarget)
                        : CopyThroughTemp(pszSource, pszTarget, dwTargetAttributes, bTempRefused);
    if (m_dwLastError == 0)
        return statusReplaced;
    if (bTempRefused || !IsInUseError(m_dwLastError) || IsRefusedForGood(pszTarget))
        return statusFailed;
    return ScheduleOrFail(pszTarget, m_nReplaceMark);
}

void CFileEntry::KeepClearedFlag(const char* pszPath, DWORD dwAttributes)
{
    try
    {
        m_strFlagCleared = pszPath;
        m_dwClearedAttributes = dwAttributes;
    }
    catch (const std::bad_alloc&)
    {
        // The flag then stays cleared should the registration fail: the file itself is untouched.
    }
}

void CFileEntry::FailRegistration(DWORD dwError)
{
    CWow64RedirectionOff redirectionOff;
    m_nStatus = statusFailed;
    m_dwLastError = dwError;
    if (!m_strFlagCleared.empty())
        SetKeptAttributes(m_strFlagCleared.c_str(), m_dwClearedAttributes);
    m_strFlagCleared.clear();
}

BOOL CFileEntry::IsRefusedForGood(const char* pszFile)
{
    // A sharing violation is a file in use by its very name.
    if (pszFile == nullptr || m_dwLastError == ERROR_SHARING_VIOLATION || !IsChangeRefusedForGood(pszFile))
        return FALSE;
    m_dwLastError = ERROR_ACCESS_DENIED;
    return TRUE;
}

EntryStatus CFileEntry::ScheduleOrFail(const char* pszTarget, ReplaceMark nReplaceMark, BOOL bSourceInFolder,
                                       BOOL bTargetInFolder)
{
    // The system renames at the restart and cannot carry a file to another volume then.
    if (pszTarget != nullptr && !IsSameVolume(m_strSource.c_str(), pszTarget, bSourceInFolder, bTargetInFolder))
    {
        m_dwLastError = ERROR_NOT_SAME_DEVICE;
        return statusFailed;
    }
    if (!ScheduleDelayedOperation(m_strSource.c_str(), pszTarget, nReplaceMark))
        return statusFailed;
    m_dwLastError = 0;
    return statusDelayed;
}

int CFileEntry::GetImageIndex() const
{
    if (m_nStatus == statusDeleted)
        return m_bFolder ? 3 : 1;
    return m_bFolder ? 2 : 0;
}

int CFileEntry::GetOverlayIndex() const
{
    switch (m_nStatus)
    {
    case statusFailed:
        return 2;
    case statusNoDowngrade:
        return 3;
    case statusReplaced:
    case statusMoved:
    case statusDeleted:
        return 1;
    case statusDelayed:
        return 4;
    default:
        return 0;
    }
}

BOOL CFileEntry::IsSameOperation(const char* pszSource, const char* pszTarget) const
{
    if (m_nAction == actionDelete)
        return IsSamePath(m_strSource.c_str(), pszSource) && m_strTarget.empty();
    return IsSamePath(m_strSource.c_str(), pszSource) && IsSamePath(m_strTarget.c_str(), pszTarget ? pszTarget : "");
}

BOOL CFileEntry::IsDone() const
{
    return m_nStatus == statusReplaced || m_nStatus == statusMoved || m_nStatus == statusDeleted;
}

std::string CFileEntry::GetStatusText() const
{
    switch (m_nStatus)
    {
    case statusFailed:
        return GetSystemErrorText(m_dwLastError);
    case statusNoDowngrade:
        return LoadStdString(IDS_STATUS_NO_DOWNGRADE);
    case statusReplaced:
        return LoadStdString(IDS_STATUS_REPLACED);
    case statusMoved:
        return LoadStdString(IDS_STATUS_MOVED);
    case statusDeleted:
        return LoadStdString(IDS_STATUS_DELETED);
    case statusDelayed:
        if (m_dwKeptError != 0)
            return FormatString(LoadStdString(IDS_STATUS_LEFT_FOR_RESTART).c_str(), GetSystemErrorText(m_dwKeptError).c_str());
        return LoadStdString(IDS_STATUS_DELAYED);
    default:
        return LoadStdString(IDS_STATUS_NONE);
    }
}

std::string CFileEntry::GetDescription() const
{
    const char* pszSource = m_strSource.c_str();
    const char* pszTarget = m_strTarget.c_str();
    std::string text;
    switch (m_nAction)
    {
    case actionRename:
        text = FormatString(LoadStdString(IDS_DESCRIBE_RENAME).c_str(), pszSource, pszTarget);
        break;
    case actionDelete:
        text = FormatString(LoadStdString(IDS_DESCRIBE_DELETE).c_str(), pszSource);
        break;
    case actionMove:
        text = FormatString(LoadStdString(IDS_DESCRIBE_MOVE).c_str(), pszSource, pszTarget);
        break;
    case actionReplace:
        text = FormatString(LoadStdString(IDS_DESCRIBE_REPLACE).c_str(), pszTarget, pszSource);
        break;
    }
    text += "\n" + LoadStdString(IDS_STATUS_LABEL) + " " + GetStatusText();
    if (m_bProtected)
        text += "\n" + LoadStdString(IDS_PROTECTED_MARK);
    return text;
}

std::string CFileEntry::GetLogPath() const
{
    return m_nAction == actionDelete ? m_strSource : m_strTarget;
}

std::string CFileEntry::GetLogText() const
{
    return GetLogPath() + "\n" + LoadStdString(IDS_STATUS_LABEL) + " " + GetStatusText() + "\n\n";
}

BOOL AppendNewEntry(CEntryArray& entries, const char* pszSource, const char* pszTarget)
{
    return AppendNewEntry(entries, pszSource, pszTarget, INVALID_FILE_ATTRIBUTES);
}

BOOL AppendNewEntry(CEntryArray& entries, const char* pszSource, const char* pszTarget, DWORD dwSourceAttributes,
                    ReplaceMark nReplaceMark)
{
    try
    {
        entries.push_back(std::make_unique<CFileEntry>(pszSource, pszTarget, dwSourceAttributes, nReplaceMark));
    }
    catch (const std::bad_alloc&)
    {
        return FALSE;
    }
    return TRUE;
}

#include "engine/FileEntry.h"

#include "engine/FileVersionInfo.h"
#include "engine/PendingRegistry.h"
#include "engine/Platform.h"
#include "engine/Protection.h"
#include "framework/Strings.h"
#include "resource.h"

#include <shlwapi.h>

#include <new>

namespace
{
const DWORD kClearableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
} // namespace

CFileEntry::CFileEntry(const char* pszSource, const char* pszTarget)
    : CFileEntry(pszSource, pszTarget, INVALID_FILE_ATTRIBUTES)
{
}

CFileEntry::CFileEntry(const char* pszSource, const char* pszTarget, DWORD dwSourceAttributes)
    : m_strSource(pszSource ? pszSource : ""),
      m_strTarget(pszTarget ? pszTarget : ""),
      m_dwLastError(0),
      m_bProtected(FALSE),
      m_bInList(FALSE),
      m_bFolder(FALSE),
      m_nStatus(statusNone),
      m_nAction(actionDelete)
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
    Classify(GetFileAttributesA(m_strSource.c_str()));
}

void CFileEntry::Classify(DWORD dwSourceAttributes)
{
    m_bProtected = IsProtectedFile(m_strSource.c_str()) || IsProtectedFile(m_strTarget.c_str());
    m_bFolder = dwSourceAttributes != INVALID_FILE_ATTRIBUTES && (dwSourceAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (m_strTarget.empty())
        m_nAction = actionDelete;
    else if (m_bFolder)
        m_nAction = actionMove;
    else if (PathFileExistsA(m_strTarget.c_str()))
        m_nAction = actionReplace;
    else if (IsSameFolder(m_strSource.c_str(), m_strTarget.c_str()))
        m_nAction = actionRename;
    else
        m_nAction = actionMove;
}

int CFileEntry::Execute(BOOL bAllowDowngrade)
{
    m_dwLastError = 0;
    m_nStatus = statusFailed;
    // DeleteFileA removes nothing but a file and, when it refuses, has touched nothing: the way below then runs as
    // if it had not been tried. A big folder's files go with one call each.
    if (m_nAction == actionDelete && !m_bFolder && DeleteFileA(m_strSource.c_str()))
    {
        m_nStatus = statusDeleted;
        return m_nStatus;
    }
    DWORD dwAttributes = GetFileAttributesA(m_strSource.c_str());
    BOOL bFile = dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
    BOOL bFolder = dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!bFile && !bFolder)
    {
        m_dwLastError = ERROR_FILE_NOT_FOUND;
        return m_nStatus;
    }
    m_nStatus = m_nAction == actionDelete ? ExecuteDelete(bFile, dwAttributes) : ExecuteTransfer(bFile, bAllowDowngrade);
    return m_nStatus;
}

int CFileEntry::ExecuteDelete(BOOL bFile, DWORD dwAttributes)
{
    const char* pszSource = m_strSource.c_str();
    if (dwAttributes & kClearableAttributes)
        SetFileAttributesA(pszSource, dwAttributes & ~kClearableAttributes);
    if (bFile ? DeleteFileA(pszSource) : RemoveDirectoryA(pszSource))
        return statusDeleted;
    m_dwLastError = GetLastError();
    if (m_dwLastError != ERROR_ACCESS_DENIED && m_dwLastError != ERROR_SHARING_VIOLATION &&
        m_dwLastError != ERROR_DIR_NOT_EMPTY)
        return statusFailed;
    return ScheduleOrFail(nullptr);
}

int CFileEntry::ExecuteTransfer(BOOL bFile, BOOL bAllowDowngrade)
{
    const char* pszSource = m_strSource.c_str();
    const char* pszTarget = m_strTarget.c_str();
    BOOL bCopy = bFile && m_nAction == actionReplace;
    BOOL bDone;
    if (bCopy)
    {
        if (!bAllowDowngrade)
        {
            CFileVersionInfo source, target;
            source.Read(pszSource);
            target.Read(pszTarget);
            if (IsNewerVersion(target, source))
                return statusNoDowngrade;
        }
        bDone = CopyFileA(pszSource, pszTarget, FALSE);
    }
    else
    {
        // An empty folder at the target gives way to the folder that moves there; a full one stays and fails the move.
        if (!bFile)
            RemoveDirectoryA(pszTarget);
        bDone = MoveFileA(pszSource, pszTarget);
    }
    if (bDone)
        return m_nAction == actionReplace ? statusReplaced : statusMoved;

    m_dwLastError = GetLastError();
    if (m_dwLastError != ERROR_ACCESS_DENIED && m_dwLastError != ERROR_SHARING_VIOLATION)
        return statusFailed;
    // A folder standing at the target refuses the copy for what it is, not for being in use: a move
    // registered for the restart could not take its place either.
    if (bCopy && IsExistingFolder(pszTarget))
        return statusFailed;
    return ScheduleOrFail(pszTarget);
}

int CFileEntry::ScheduleOrFail(const char* pszTarget)
{
    if (!ScheduleDelayedOperation(m_strSource.c_str(), pszTarget))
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

BOOL AppendNewEntry(CEntryArray& entries, const char* pszSource, const char* pszTarget, DWORD dwSourceAttributes)
{
    CFileEntry* pEntry = nullptr;
    try
    {
        pEntry = new CFileEntry(pszSource, pszTarget, dwSourceAttributes);
        entries.push_back(pEntry);
    }
    catch (const std::bad_alloc&)
    {
        delete pEntry;
        ShowMessage(IDS_OUT_OF_MEMORY, MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

void FreeEntries(CEntryArray& entries)
{
    for (CFileEntry* pEntry : entries)
    {
        if (pEntry != nullptr && !pEntry->m_bInList)
            delete pEntry;
    }
    entries.clear();
}

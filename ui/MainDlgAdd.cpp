/*
 * Turns the user's choice of files or folders, made in dialogs or by dropping them on the window,
 * into rows of the list of work. OnAddCommand picks the handler for a command. The handlers gather
 * source paths, settle a target where one is needed, and pass each pair through AddEntry; deleting
 * a folder instead inserts a whole set of entries at once. An empty target means delete
 * throughout, so a target that could not be built must be refused, not passed on. The handlers
 * refresh the Apply button once their rows are in, including after a batch that stopped part-way.
 */
#include "ui/MainDlg.h"

#include "engine/BatchRun.h"
#include "engine/Platform.h"
#include "framework/App.h"
#include "framework/Handle.h"
#include "framework/Strings.h"
#include "resource.h"
#include "ui/AddFileDialog.h"
#include "ui/FolderBrowser.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <functional>
#include <new>
#include <vector>

namespace
{
// BIF_VALIDATE makes the shell report an invalid name typed in the edit box to the callback, so
// these flags go together with BrowseCallback. The folder move passes no callback, and its flags
// leave BIF_VALIDATE out.
const UINT kTargetFolderFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
const UINT kMoveTargetFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;

// The files chosen in the add-files dialog; empty when the user cancelled.
std::vector<std::string> ChooseFiles()
{
    std::vector<std::string> paths;
    CAddFileDialog dlg;
    if (dlg.DoModal() != IDOK)
        return paths;
    // GetNextPathName moves pos on by itself, so the loop has no step of its own and ends when pos
    // becomes null.
    for (const char* pos = dlg.GetStartPosition(); pos != nullptr;)
        paths.push_back(dlg.GetNextPathName(pos));
    return paths;
}

// Hands each file chosen in the add-files dialog to addOne until one cannot be added; false when none was chosen.
bool AddEachChosenFile(const std::function<BOOL(const std::string&)>& addOne)
{
    std::vector<std::string> paths = ChooseFiles();
    for (const std::string& path : paths)
    {
        if (!addOne(path))
            break;
    }
    // Tells whether files were chosen, not whether they were added: rows added before a failure
    // stay in the list, so the caller must still refresh the Apply button.
    return !paths.empty();
}
} // namespace

// For a failed validation, a nonzero result keeps the browser open so that the user can correct
// the name, and 0 lets it close. Other messages need no answer and get 0.
int CALLBACK CMainDlg::BrowseCallback(HWND, UINT uMsg, LPARAM, LPARAM)
{
    if (uMsg != BFFM_VALIDATEFAILEDA)
        return 0;
    // The shell calls this; no exception may go back through it.
    try
    {
        ShowMessage(IDS_INVALID_PATH, MB_ICONERROR);
    }
    catch (...)
    {
        AfxAbortOnException();
        return 0;
    }
    return 1;
}

// TRUE means that the command was one of the add commands, even when the user then cancelled or
// nothing could be added. FALSE leaves the command to the caller.
BOOL CMainDlg::OnAddCommand(UINT nId)
{
    switch (nId)
    {
    case ID_ADD_REPLACE:
        OnAddReplace();
        break;
    case ID_ADD_DELETE:
        OnAddDelete();
        break;
    case ID_ADD_RENAME:
        OnAddRename();
        break;
    case ID_ADD_FOLDER_DELETE:
        OnAddFolderDelete();
        break;
    case ID_ADD_FOLDER_MOVE:
        OnAddFolderMove();
        break;
    default:
        return FALSE;
    }
    return TRUE;
}

// Comes back with browseCancelled only after the user has confirmed giving up the files; any other
// answer opens the browser again. The other results go straight to the caller, which has to report
// browseNoPath itself.
BrowseResult CMainDlg::BrowseForTargetFolder(std::string& folder)
{
    std::string title = LoadStdString(IDS_CHOOSE_TARGET_FOLDER);
    for (;;)
    {
        BrowseResult result = BrowseForFolder(m_hWnd, title.c_str(), kTargetFolderFlags, BrowseCallback, folder);
        if (result != browseCancelled)
            return result;
        if (ShowMessage(IDS_IGNORE_FILES_QUESTION, MB_ICONQUESTION | MB_YESNO) == IDYES)
            return browseCancelled;
    }
}

BOOL CMainDlg::IsTakenOrSaid(const char* pszPath)
{
    UINT nRefusal = GetPathRefusal(pszPath);
    if (nRefusal == 0)
        return TRUE;
    ShowMessage(nRefusal, MB_ICONERROR, pszPath);
    return FALSE;
}

// FALSE means that the user refused the edit or has been shown the reason, and the loops over
// several files stop on it. A pair that is already listed counts as success, so a duplicate does
// not end the batch.
BOOL CMainDlg::AddEntry(const char* pszSource, const char* pszTarget, BOOL bEdit)
{
    if (!IsTakenOrSaid(pszSource) || !IsTakenOrSaid(pszTarget ? pszTarget : ""))
        return FALSE;
    if (m_list.HasEntry(pszSource, pszTarget))
        return TRUE;
    // Until InsertEntry succeeds the entry belongs to this method, so both failures below delete
    // it; after that the list holds it.
    CFileEntry* pEntry = new (std::nothrow) CFileEntry(pszSource, pszTarget);
    if (pEntry == nullptr)
    {
        ShowMessage(IDS_OUT_OF_MEMORY, MB_ICONERROR);
        return FALSE;
    }
    if (bEdit && !pEntry->Edit())
    {
        delete pEntry;
        return FALSE;
    }
    if (m_list.InsertEntry(pEntry) < 0)
    {
        delete pEntry;
        ShowMessage(IDS_CANNOT_ADD_TO_LIST, MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

BOOL CMainDlg::AddTargetedEntry(const std::string& source, const std::string& folder)
{
    std::string target = MakeTargetPath(source.c_str(), folder.c_str());
    // No target fits in a path: an empty one would mean delete.
    if (target.empty())
    {
        ShowMessage(IDS_INVALID_PATH, MB_ICONERROR);
        return FALSE;
    }
    return AddEntry(source.c_str(), target.c_str());
}

void CMainDlg::OnAddReplace()
{
    std::vector<std::string> paths = ChooseFiles();
    if (paths.empty())
        return;
    BOOL bNT = IsWindowsNT();
    // Both checks in the loop look at this path alone, so they cover the other files only as far
    // as those share its drive and folder.
    const std::string& first = paths.front();
    std::string folder;
    for (;;)
    {
        BrowseResult result = BrowseForTargetFolder(folder);
        if (result == browseCancelled)
            return;
        if (result == browseNoPath)
        {
            ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
            return;
        }
        // Off the NT line, a target on another drive is turned down: for C:\a.txt and D:\dir the
        // warning appears and the browser opens again.
        if (!bNT && !PathIsSameRootA(first.c_str(), folder.c_str()))
        {
            ShowMessage(IDS_DIFFERENT_DRIVES_9X, MB_ICONWARNING);
            continue;
        }
        if (IsSamePath(MakeTargetPath(first.c_str(), folder.c_str()).c_str(), first.c_str()))
        {
            ShowMessage(IDS_SAME_SOURCE_TARGET, MB_ICONWARNING);
            continue;
        }
        break;
    }
    // The folder is settled by now. The first file that cannot be added ends the loop, and the
    // rows before it stay.
    for (const std::string& path : paths)
    {
        if (!AddTargetedEntry(path, folder))
            break;
    }
    UpdateApplyButton();
}

void CMainDlg::OnAddDelete()
{
    if (AddEachChosenFile([this](const std::string& path) { return AddEntry(path.c_str(), ""); }))
        UpdateApplyButton();
}

void CMainDlg::OnAddRename()
{
    if (AddEachChosenFile([this](const std::string& path) { return AddRenameEntry(path.c_str()); }))
        UpdateApplyButton();
}

// Proposes a copy name as the target and lets the user change it, since the TRUE makes AddEntry
// call Edit before it inserts the row. Cancelling that edit gives FALSE and ends the batch.
BOOL CMainDlg::AddRenameEntry(const char* pszPath)
{
    std::string target = MakeCopyName(pszPath);
    // No proposal fits: an empty target would mean delete.
    if (target.empty())
    {
        ShowMessage(IDS_INVALID_PATH, MB_ICONERROR);
        return FALSE;
    }
    return AddEntry(pszPath, target.c_str(), TRUE);
}

void CMainDlg::OnAddFolderDelete()
{
    std::string title = LoadStdString(IDS_CHOOSE_FOLDER_TO_DELETE);
    std::string folder;
    BrowseResult result = BrowseForFolder(m_hWnd, title.c_str(), BIF_RETURNONLYFSDIRS, nullptr, folder);
    if (result == browseCancelled)
        return;
    if (result == browseNoPath || !AddFolderDeleteEntries(folder.c_str()))
        ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
    UpdateApplyButton();
}

BOOL CMainDlg::AddFolderDeleteEntries(const char* pszFolder)
{
    if (!IsTakenOrSaid(pszFolder))
        return FALSE;
    // The folder's own path with an empty target is the sign that it is already listed; its
    // contents are then not gathered again.
    if (m_list.HasEntry(pszFolder, ""))
        return TRUE;
    CEntryArray entries;
    if (!AddFolderForDelete(entries, pszFolder))
    {
        // What was gathered before the failure has not reached the list, so it is freed here and
        // the list stays as it was.
        FreeEntries(entries);
        return FALSE;
    }
    BOOL bResult = TRUE;
    // Drawn row by row, a big folder takes minutes to list under Wine; it is drawn once, at the end.
    m_list.SendMessage(WM_SETREDRAW, FALSE);
    for (CFileEntry* pEntry : entries)
    {
        if (m_list.InsertEntry(pEntry) < 0)
        {
            bResult = FALSE;
            break;
        }
    }
    // A failed insert leaves the loop by break, not by return, so that drawing is always switched
    // on again. Switching it on does not repaint what changed meanwhile; the invalidation does.
    m_list.SendMessage(WM_SETREDRAW, TRUE);
    InvalidateRect(m_list, nullptr, TRUE);
    FreeEntries(entries);
    return bResult;
}

void CMainDlg::OnAddFolderMove()
{
    std::string sourceTitle = LoadStdString(IDS_CHOOSE_FOLDER_TO_MOVE);
    std::string source;
    BrowseResult result =
        BrowseForFolder(m_hWnd, sourceTitle.c_str(), BIF_RETURNONLYFSDIRS, nullptr, source);
    // The target is asked for only once a source is chosen. Both browsers write to the same
    // result, so the check at the end reports browseNoPath from either, while a cancel ends
    // without a word.
    if (result == browseChosen)
    {
        std::string targetTitle = LoadStdString(IDS_CHOOSE_TARGET_FOLDER);
        std::string target;
        result = BrowseForFolder(m_hWnd, targetTitle.c_str(), kMoveTargetFlags, nullptr, target);
        if (result == browseChosen)
        {
            if (source == target)
                ShowMessage(IDS_SAME_SOURCE_TARGET, MB_ICONERROR);
            else if (source[0] != target[0])
                ShowMessage(IDS_SAME_DRIVE_REQUIRED, MB_ICONERROR);
            else
            {
                AddEntry(source.c_str(), target.c_str());
                UpdateApplyButton();
            }
            return;
        }
    }
    if (result == browseNoPath)
        ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
}

// Unlike OnAddReplace, which checks its first file only, this tests each dropped item against the
// folder, since items are judged one by one. Off the NT line, items from another drive are
// skipped; an item that would land on itself ends the loop with a warning, and the earlier rows
// stay.
void CMainDlg::OnDropFiles(HDROP hDrop)
{
    CDrop drop(hDrop);
    std::string folder;
    BrowseResult result = BrowseForTargetFolder(folder);
    if (result != browseChosen)
    {
        if (result == browseNoPath)
            ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
        return;
    }
    // The index 0xFFFFFFFF asks for the number of dropped items instead of a name.
    UINT nCount = DragQueryFileA(hDrop, 0xFFFFFFFF, nullptr, 0);
    BOOL bNT = IsWindowsNT();
    for (UINT i = 0; i < nCount; ++i)
    {
        // The first call gives the length without the terminating null, hence the + 1; the second
        // returns the characters copied, again without it. A path of 8 characters gets a buffer of
        // 9 and is then cut back to 8.
        std::string item(DragQueryFileA(hDrop, i, nullptr, 0) + 1, '\0');
        item.resize(DragQueryFileA(hDrop, i, &item[0], static_cast<UINT>(item.size())));
        const char* szItem = item.c_str();
        if (!bNT && !PathIsSameRootA(szItem, folder.c_str()))
            continue;
        if (IsSamePath(MakeTargetPath(szItem, folder.c_str()).c_str(), szItem))
        {
            ShowMessage(IDS_SAME_SOURCE_TARGET, MB_ICONWARNING);
            break;
        }
        if (!AddTargetedEntry(szItem, folder))
            break;
    }
    UpdateApplyButton();
}

/*
 * Turns the add commands and dropped files into list entries: paths are asked for, checked, paired
 * with a target and inserted. Single entries pass through AddEntry, which refuses bad paths and
 * skips duplicates, while a folder to delete becomes a set of entries inserted together. An empty
 * target means delete, so a target that could not be built has to be stopped before it gets there.
 * Loops over several files end at the first one that fails and keep the entries already added.
 */
#include "ui/AddCommands.h"

#include "engine/BatchRun.h"
#include "engine/PathRules.h"
#include "engine/SystemInfo.h"
#include "framework/App.h"
#include "framework/Handle.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"
#include "ui/AddFileDialog.h"
#include "ui/FileEntryUi.h"
#include "ui/FolderBrowser.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace
{
// BIF_VALIDATE makes the shell report a bad typed path to BrowseCallback. The move flags below
// leave it out, and OnAddFolderMove passes no callback.
const UINT kTargetFolderFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
const UINT kMoveTargetFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;

// The files chosen in the add-files dialog; empty when the user cancelled.
std::vector<std::string> ChooseFiles()
{
    std::vector<std::string> paths;
    CAddFileDialog dlg;
    if (dlg.DoModal() != IDOK)
        return paths;
    // GetNextPathName moves pos on and sets it to null after the last file, so the loop has no
    // step of its own.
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
    // Tells whether files were chosen, not whether they were added: it is true even if the first
    // one was refused.
    return !paths.empty();
}
} // namespace

int CALLBACK CAddCommands::BrowseCallback(HWND, UINT uMsg, LPARAM, LPARAM)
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
    // A nonzero result keeps the browser open so that the user can correct the path; 0 lets it
    // close.
    return 1;
}

CAddCommands::CAddCommands(CFileListCtrl& list, const CWindow& owner) : m_list(list), m_owner(owner)
{
}

// For a command that is not an add command, pbListChanged is left untouched.
BOOL CAddCommands::OnCommand(UINT nId, BOOL* pbListChanged)
{
    switch (nId)
    {
    case ID_ADD_REPLACE:
        *pbListChanged = OnAddReplace();
        break;
    case ID_ADD_DELETE:
        *pbListChanged = OnAddDelete();
        break;
    case ID_ADD_RENAME:
        *pbListChanged = OnAddRename();
        break;
    case ID_ADD_FOLDER_DELETE:
        *pbListChanged = OnAddFolderDelete();
        break;
    case ID_ADD_FOLDER_MOVE:
        *pbListChanged = OnAddFolderMove();
        break;
    default:
        return FALSE;
    }
    return TRUE;
}

BrowseResult CAddCommands::BrowseForTargetFolder(std::string& folder)
{
    std::string title = LoadStdString(IDS_CHOOSE_TARGET_FOLDER);
    for (;;)
    {
        BrowseResult result = BrowseForFolder(m_owner, title.c_str(), kTargetFolderFlags, BrowseCallback, folder);
        if (result != browseCancelled)
            return result;
        // Only a cancel leads to the question. Yes gives up the chosen files, No opens the browser
        // again.
        if (ShowMessage(IDS_IGNORE_FILES_QUESTION, MB_ICONQUESTION | MB_YESNO) == IDYES)
            return browseCancelled;
    }
}

BOOL CAddCommands::IsTakenOrSaid(const char* pszPath)
{
    UINT nRefusal = GetPathRefusal(pszPath);
    if (nRefusal == 0)
        return TRUE;
    // The refusal is itself the string id of the message, and the path is its argument.
    ShowMessage(nRefusal, MB_ICONERROR, pszPath);
    return FALSE;
}

BOOL CAddCommands::AddEntry(const char* pszSource, const char* pszTarget, BOOL bEdit)
{
    if (!IsTakenOrSaid(pszSource) || !IsTakenOrSaid(pszTarget ? pszTarget : ""))
        return FALSE;
    // A duplicate counts as success, so that a caller with several files goes on to the next one.
    if (m_list.HasEntry(pszSource, pszTarget))
        return TRUE;
    std::unique_ptr<CFileEntry> pEntry(new (std::nothrow) CFileEntry(pszSource, pszTarget));
    if (pEntry == nullptr)
    {
        ShowMessage(IDS_OUT_OF_MEMORY, MB_ICONERROR);
        return FALSE;
    }
    // Cancelling the edit drops the entry, and the FALSE also ends the loop over the remaining
    // chosen files.
    if (bEdit && !EditEntry(*pEntry))
        return FALSE;
    if (m_list.InsertEntry(std::move(pEntry)) < 0)
    {
        ShowMessage(IDS_CANNOT_ADD_TO_LIST, MB_ICONERROR);
        return FALSE;
    }
    return TRUE;
}

BOOL CAddCommands::AddTargetedEntry(const std::string& source, const std::string& folder)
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

BOOL CAddCommands::OnAddReplace()
{
    std::vector<std::string> paths = ChooseFiles();
    if (paths.empty())
        return FALSE;
    BOOL bNT = IsWindowsNT();
    // The first file stands for all of them in the drive and same-path checks below.
    const std::string& first = paths.front();
    std::string folder;
    for (;;)
    {
        BrowseResult result = BrowseForTargetFolder(folder);
        if (result == browseCancelled)
            return FALSE;
        if (result == browseNoPath)
        {
            ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
            return FALSE;
        }
        // Outside the NT line both must be on one drive: C:\a.dll with a folder on D: is refused
        // and the browser opens again.
        if (!bNT && !PathIsSameRootA(first.c_str(), folder.c_str()))
        {
            ShowMessage(IDS_DIFFERENT_DRIVES_9X, MB_ICONWARNING);
            continue;
        }
        // Catches the choice of the file's own folder, such as C:\demo for C:\demo\app.dll, where
        // the file would replace itself.
        if (IsSamePath(MakeTargetPath(first.c_str(), folder.c_str()).c_str(), first.c_str()))
        {
            ShowMessage(IDS_SAME_SOURCE_TARGET, MB_ICONWARNING);
            continue;
        }
        break;
    }
    for (const std::string& path : paths)
    {
        if (!AddTargetedEntry(path, folder))
            break;
    }
    // TRUE even after a failure, since earlier files may already be in the list.
    return TRUE;
}

BOOL CAddCommands::OnAddDelete()
{
    return AddEachChosenFile([this](const std::string& path) { return AddEntry(path.c_str(), ""); });
}

BOOL CAddCommands::OnAddRename()
{
    return AddEachChosenFile([this](const std::string& path) { return AddRenameEntry(path.c_str()); });
}

BOOL CAddCommands::AddRenameEntry(const char* pszPath)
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

BOOL CAddCommands::OnAddFolderDelete()
{
    std::string title = LoadStdString(IDS_CHOOSE_FOLDER_TO_DELETE);
    std::string folder;
    BrowseResult result = BrowseForFolder(m_owner, title.c_str(), BIF_RETURNONLYFSDIRS, nullptr, folder);
    if (result == browseCancelled)
        return FALSE;
    if (result == browseNoPath || !AddFolderDeleteEntries(folder.c_str()))
        ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
    return TRUE;
}

BOOL CAddCommands::AddFolderDeleteEntries(const char* pszFolder)
{
    if (!IsTakenOrSaid(pszFolder))
        return FALSE;
    // Only the folder's own delete entry is looked for; if it is there, nothing more is added.
    if (m_list.HasEntry(pszFolder, ""))
        return TRUE;
    // The entries are gathered here first, so an error while reading the folder leaves the list as
    // it was.
    CEntryArray entries;
    DWORD dwError = AddFolderForDelete(entries, pszFolder);
    if (dwError == ERROR_NOT_ENOUGH_MEMORY)
        ShowMessage(IDS_OUT_OF_MEMORY, MB_ICONERROR);
    return dwError == 0 && m_list.InsertEntries(std::move(entries));
}

BOOL CAddCommands::OnAddFolderMove()
{
    std::string sourceTitle = LoadStdString(IDS_CHOOSE_FOLDER_TO_MOVE);
    std::string source;
    BrowseResult result =
        BrowseForFolder(m_owner, sourceTitle.c_str(), BIF_RETURNONLYFSDIRS, nullptr, source);
    if (result == browseChosen)
    {
        std::string targetTitle = LoadStdString(IDS_CHOOSE_TARGET_FOLDER);
        std::string target;
        result = BrowseForFolder(m_owner, targetTitle.c_str(), kMoveTargetFlags, nullptr, target);
        if (result == browseChosen)
        {
            if (source == target)
                ShowMessage(IDS_SAME_SOURCE_TARGET, MB_ICONERROR);
            else if (source[0] != target[0])
                ShowMessage(IDS_SAME_DRIVE_REQUIRED, MB_ICONERROR);
            else
            {
                AddEntry(source.c_str(), target.c_str());
                return TRUE;
            }
            return FALSE;
        }
    }
    // Reached from either browser, as both store into result. A cancel in either one ends quietly.
    if (result == browseNoPath)
        ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
    return FALSE;
}

BOOL CAddCommands::OnDropFiles(HDROP hDrop)
{
    CDrop drop(hDrop);
    std::string folder;
    BrowseResult result = BrowseForTargetFolder(folder);
    if (result != browseChosen)
    {
        if (result == browseNoPath)
            ShowMessage(IDS_INTERNAL_ERROR, MB_ICONERROR);
        return FALSE;
    }
    // The index 0xFFFFFFFF asks for the number of dropped items.
    UINT nCount = DragQueryFileA(hDrop, 0xFFFFFFFF, nullptr, 0);
    BOOL bNT = IsWindowsNT();
    for (UINT i = 0; i < nCount; ++i)
    {
        // The length comes without the terminator, so one is added for it. C:\a.txt has 8
        // characters: the buffer gets 9, and resize cuts it back to the 8 copied.
        std::string item(DragQueryFileA(hDrop, i, nullptr, 0) + 1, '\0');
        item.resize(DragQueryFileA(hDrop, i, &item[0], static_cast<UINT>(item.size())));
        const char* szItem = item.c_str();
        // An item on another drive is passed over without a message and the rest go on, while one
        // that would land on itself ends the loop.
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
    return TRUE;
}

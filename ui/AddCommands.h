#pragma once

#include "framework/Window.h"
#include "ui/FileListCtrl.h"
#include "ui/FolderBrowser.h"

#include <shellapi.h>

#include <string>

// The main window's add commands and its dropped files: they ask the user for paths and put new entries in the list.
// The handlers return TRUE when the list may have changed.
class CAddCommands
{
public:
    // owner: the window that owns the dialogs and boxes the commands show.
    CAddCommands(CFileListCtrl& list, const CWindow& owner);
    CAddCommands(const CAddCommands&) = delete;
    CAddCommands& operator=(const CAddCommands&) = delete;

    // The commands of the Add menu; FALSE for any other.
    BOOL OnCommand(UINT nId, BOOL* pbListChanged);
    BOOL OnDropFiles(HDROP hDrop);
    // Puts a new entry in the list unless the list has it; with bEdit the user confirms its target first.
    BOOL AddEntry(const char* pszSource, const char* pszTarget, BOOL bEdit = FALSE);
    BOOL AddRenameEntry(const char* pszPath);
    BOOL AddFolderDeleteEntries(const char* pszFolder);

private:
    // TRUE for a path that can be taken (GetPathRefusal); else says why not.
    static BOOL IsTakenOrSaid(const char* pszPath);
    // The tests' door to the browser's callback.
    friend struct DialogTestAccess;

    static int CALLBACK BrowseCallback(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
    BOOL OnAddReplace();
    BOOL OnAddDelete();
    BOOL OnAddRename();
    BOOL OnAddFolderDelete();
    BOOL OnAddFolderMove();
    BrowseResult BrowseForTargetFolder(std::string& folder);
    BOOL AddTargetedEntry(const std::string& source, const std::string& folder);

    CFileListCtrl& m_list;
    const CWindow& m_owner;
};

/*
 * Lets the user edit an entry's target and shows the entry's context menu. The entry is written
 * only after the dialog is confirmed, so a cancel leaves it unchanged.
 */
#include "ui/FileEntryUi.h"

#include "engine/PathRules.h"
#include "engine/SystemInfo.h"
#include "framework/App.h"
#include "framework/Menu.h"
#include "framework/Resources.h"
#include "resource.h"
#include "ui/RenameDlg.h"
#include "ui/UpdateDlg.h"

#include <string>

BOOL EditEntry(CFileEntry& entry)
{
    CRenameDlg rename;
    CUpdateDlg update;
    // Both dialogs are constructed but only the fitting one is shown, through their common base.
    CTargetDlg& dlg = entry.m_nAction == actionRename ? static_cast<CTargetDlg&>(rename) : update;
    dlg.m_strSource = entry.m_strSource;
    dlg.m_strTarget = entry.m_strTarget;
    if (dlg.DoModal() != IDOK)
        return FALSE;
    // A target of the user's own is no longer the pending pair whose "!" mark the entry kept.
    if (!IsSamePath(entry.m_strTarget.c_str(), dlg.m_strTarget.c_str()))
        entry.m_nReplaceMark = replaceByTarget;
    entry.m_strTarget = dlg.m_strTarget;
    // Comes after the new target is stored, so that the entry is classified by it.
    entry.Classify();
    return TRUE;
}

void TrackEntryContextMenu(const CFileEntry& entry, POINT point, HWND hOwner)
{
    CMenu menu;
    if (!menu.Load(AfxGetResourceHandle(), IDR_ENTRY_MENU))
        return;
    HMENU hPopup = menu.GetSubMenu(0);
    if (hPopup == nullptr)
        return;
    // FALSE means the item is given by command id, not by position.
    SetMenuDefaultItem(hPopup, ID_EDIT, FALSE);
    // Process inspection needs the NT line's process-status library.
    BOOL bNT = IsWindowsNT();
    if (!bNT || entry.m_strSource.empty())
        EnableMenuItem(hPopup, ID_SOURCE_PROCESSES, MF_BYCOMMAND | MF_GRAYED);
    // A delete entry has no target whose processes could be shown.
    if (!bNT || entry.m_strTarget.empty())
        EnableMenuItem(hPopup, ID_TARGET_PROCESSES, MF_BYCOMMAND | MF_GRAYED);
    TrackPopup(hPopup, point, hOwner);
}

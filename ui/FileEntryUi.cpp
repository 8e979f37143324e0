// The two members of CFileEntry that show windows: the engine declares them, the user interface gives them.
#include "engine/FileEntry.h"

#include "engine/Platform.h"
#include "framework/App.h"
#include "framework/Menu.h"
#include "resource.h"
#include "ui/RenameDlg.h"
#include "ui/UpdateDlg.h"

BOOL CFileEntry::Edit()
{
    std::string strOldTarget = m_strTarget;
    if (m_nAction == actionRename)
    {
        CRenameDlg dlg;
        dlg.m_strSourcePath = m_strSource;
        dlg.m_strTargetPath = m_strTarget;
        if (dlg.DoModal() != IDOK)
            return FALSE;
        m_strTarget = dlg.m_strTargetPath;
    }
    else
    {
        CUpdateDlg dlg;
        dlg.m_strSource = m_strSource;
        dlg.m_strTarget = m_strTarget;
        if (dlg.DoModal() != IDOK)
            return FALSE;
        m_strTarget = dlg.m_strTarget;
    }
    // A target of the user's own is no longer the pending pair whose "!" mark the entry kept.
    if (!IsSamePath(strOldTarget.c_str(), m_strTarget.c_str()))
        m_nReplaceMark = replaceByTarget;
    Classify();
    return TRUE;
}

void CFileEntry::TrackContextMenu(POINT point, HWND hOwner) const
{
    CMenu menu;
    if (!menu.Load(AfxGetResourceHandle(), IDR_ENTRY_MENU))
        return;
    HMENU hPopup = menu.GetSubMenu(0);
    if (hPopup == nullptr)
        return;
    SetMenuDefaultItem(hPopup, ID_EDIT, FALSE);
    // Process inspection needs the NT line's process-status library.
    BOOL bNT = IsWindowsNT();
    if (!bNT || m_strSource.empty())
        EnableMenuItem(hPopup, ID_SOURCE_PROCESSES, MF_BYCOMMAND | MF_GRAYED);
    if (!bNT || m_strTarget.empty())
        EnableMenuItem(hPopup, ID_TARGET_PROCESSES, MF_BYCOMMAND | MF_GRAYED);
    TrackPopup(hPopup, point, hOwner);
}

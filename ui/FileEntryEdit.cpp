#include "engine/FileEntry.h"

#include "engine/Platform.h"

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

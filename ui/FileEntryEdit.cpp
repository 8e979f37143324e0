#include "engine/FileEntry.h"

#include "ui/RenameDlg.h"
#include "ui/UpdateDlg.h"

BOOL CFileEntry::Edit()
{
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
    Classify();
    return TRUE;
}

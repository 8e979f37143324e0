#include "ui/RenameDlg.h"

#include "engine/FileIdentity.h"
#include "engine/PathRules.h"
#include "framework/App.h"
#include "framework/LongPath.h"
#include "framework/Path.h"
#include "resource.h"

#include <shlwapi.h>

#include <cstring>

namespace
{
// FALSE when the new name is the old one, or has another extension and the user does not want that.
bool IsNewNameWanted(const std::string& oldName, const std::string& newName)
{
    if (IsSamePath(newName.c_str(), oldName.c_str()))
    {
        ShowMessage(IDS_SAME_SOURCE_TARGET, MB_ICONWARNING);
        return false;
    }
    return HasSameExtension(oldName.c_str(), newName.c_str()) ||
           ShowMessage(IDS_EXTENSION_QUESTION, MB_ICONQUESTION | MB_YESNO) != IDNO;
}

// The new name in the folder of the current path; false when it does not fit, or names a file that the user
// does not want overwritten.
bool GetRenamedPath(const std::string& current, const std::string& name, std::string& path)
{
    std::string renamed = current;
    RemoveFileSpec(renamed);
    CombinePath(renamed, name.c_str());
    if (GetPathLength(renamed) >= GetMaxPathLength())
    {
        // Cut short, the path would name another file; left empty, it would turn the entry into a delete.
        ShowMessage(IDS_INVALID_PATH, MB_ICONWARNING);
        return false;
    }
    // The folder is the entry's own, which may carry escapes of names the code page lacks; only the name is typed.
    if (UINT nRefusal = GetPathRefusal(name.c_str()))
    {
        ShowMessage(nRefusal, MB_ICONERROR, name.c_str());
        return false;
    }
    if (IsExistingFile(renamed.c_str()) && ShowMessage(IDS_OVERWRITE_QUESTION, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return false;
    path = renamed;
    return true;
}
} // namespace

CRenameDlg::CRenameDlg(HWND hParent) : CTargetDlg(IDD_RENAME, hParent)
{
}

void CRenameDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_SOURCE, m_strSourceName);
    DDX_Text(pDX, IDC_TARGET_NAME, m_strTargetName);
    DDX_Control(pDX, IDC_TARGET_NAME, m_editTargetName);
}

BOOL CRenameDlg::OnInitDialog()
{
    m_strSourceName = PathFindFileNameA(m_strSource.c_str());
    m_strTargetName = PathFindFileNameA(m_strTarget.c_str());
    CDialog::OnInitDialog();
    m_editTargetName.SetFocus();
    return FALSE;
}

void CRenameDlg::OnOK()
{
    OnOKButton();
}

void CRenameDlg::OnOKButton()
{
    UpdateData(TRUE);
    if (!IsExistingFile(m_strSource.c_str()))
    {
        ShowMessage(IDS_SOURCE_GONE, MB_ICONERROR);
        return;
    }
    if (m_strTargetName.empty())
    {
        if (ShowMessage(IDS_DELETE_QUESTION, MB_ICONQUESTION | MB_YESNO) == IDYES)
        {
            m_strTarget.clear();
            CDialog::OnOK();
        }
        else
        {
            m_editTargetName.SetFocus();
        }
        return;
    }
    std::string path;
    if (!IsNewNameWanted(m_strSourceName, m_strTargetName) || !GetRenamedPath(m_strTarget, m_strTargetName, path))
    {
        m_editTargetName.SetFocus();
        return;
    }
    m_strTarget = path;
    CDialog::OnOK();
}

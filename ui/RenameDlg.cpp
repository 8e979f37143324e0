#include "ui/RenameDlg.h"

#include "engine/Platform.h"
#include "resource.h"

#include <shlwapi.h>

#include <cstring>

CRenameDlg::CRenameDlg(HWND hParent) : CDialog(IDD_RENAME, hParent)
{
}

CRenameDlg::~CRenameDlg() = default;

void CRenameDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_SOURCE, m_strSourceName);
    DDX_Text(pDX, IDC_TARGET_NAME, m_strTargetName);
    DDX_Control(pDX, IDC_TARGET_NAME, m_editTargetName);
}

BOOL CRenameDlg::OnInitDialog()
{
    m_strSourceName = PathFindFileNameA(m_strSourcePath.c_str());
    m_strTargetName = PathFindFileNameA(m_strTargetPath.c_str());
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
    if (!IsExistingFile(m_strSourcePath.c_str()))
    {
        ShowMessage(IDS_SOURCE_GONE, MB_ICONERROR);
        return;
    }
    if (m_strTargetName.empty())
    {
        if (ShowMessage(IDS_DELETE_QUESTION, MB_ICONQUESTION | MB_YESNO) == IDYES)
        {
            m_strTargetPath.clear();
            CDialog::OnOK();
        }
        else
        {
            m_editTargetName.SetFocus();
        }
        return;
    }
    if (IsSamePath(m_strTargetName.c_str(), m_strSourceName.c_str()))
    {
        ShowMessage(IDS_SAME_SOURCE_TARGET, MB_ICONWARNING);
        m_editTargetName.SetFocus();
        return;
    }
    if (!HasSameExtension(m_strSourceName.c_str(), m_strTargetName.c_str()) &&
        ShowMessage(IDS_EXTENSION_QUESTION, MB_ICONQUESTION | MB_YESNO) == IDNO)
    {
        m_editTargetName.SetFocus();
        return;
    }

    // The new name stays in the folder of the current target.
    char szPath[MAX_PATH] = {};
    CopyPathBuffer(szPath, m_strTargetPath.c_str());
    PathRemoveFileSpecA(szPath);
    if (strlen(szPath) + 1 + m_strTargetName.size() >= MAX_PATH || !PathAppendA(szPath, m_strTargetName.c_str()))
    {
        // Cut short, the path would name another file; left empty, it would turn the entry into a delete.
        ShowMessage(IDS_INVALID_PATH, MB_ICONWARNING);
        m_editTargetName.SetFocus();
        return;
    }
    if (IsExistingFile(szPath) && ShowMessage(IDS_OVERWRITE_QUESTION, MB_ICONQUESTION | MB_YESNO) != IDYES)
    {
        m_editTargetName.SetFocus();
        return;
    }
    m_strTargetPath = szPath;
    CDialog::OnOK();
}

/*
 * Lets the user type or browse to a new target for one entry, and closes with OK only when that
 * target passes the checks. OnOK reads the controls into the two path members, finds out whether
 * the source is a file or a folder, and hands over to OnOKFile or OnOKFolder, which complete
 * m_strTarget in place. An empty target means delete, so it is accepted only when it was empty
 * from the start or the user confirms it. A failed check shows a message and leaves the dialog
 * open.
 */
#include "ui/UpdateDlg.h"

#include "engine/FileIdentity.h"
#include "engine/PathRules.h"
#include "engine/SystemInfo.h"
#include "framework/App.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"
#include "ui/FolderBrowser.h"

#include <shlwapi.h>

namespace
{
// Drops trailing blanks and backslashes; the trail byte of a double-byte character is never taken for one.
void StripTrailing(std::string& path)
{
    const char* pBegin = path.c_str();
    const char* pKeep = pBegin;
    for (const char* p = pBegin; *p != '\0'; p = CharNextA(p))
    {
        if (*p != ' ' && *p != '\\')
            pKeep = CharNextA(p);
    }
    path.resize(pKeep - pBegin);
}

// Everything before the last backslash; empty when there is none.
std::string GetFolderPart(const std::string& path)
{
    const char* pSlash = FindLastCharMultiByte(path.c_str(), '\\');
    return pSlash ? path.substr(0, pSlash - path.c_str()) : std::string();
}
} // namespace

CUpdateDlg::CUpdateDlg(HWND hParent) : CTargetDlg(IDD_UPDATE, hParent), m_bTargetWasEmpty(FALSE)
{
}

void CUpdateDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_SOURCE, m_editSource);
    DDX_Control(pDX, IDC_TARGET, m_editTarget);
    DDX_Text(pDX, IDC_TARGET, m_strTarget);
    DDX_Text(pDX, IDC_SOURCE, m_strSource);
}

BOOL CUpdateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Remembered so that OnOK does not ask about deleting when the entry was a delete already.
    m_bTargetWasEmpty = m_strTarget.empty();
    m_editTarget.SetFocus();
    // FALSE tells Windows that the focus has been set here; TRUE would move it to the default
    // control.
    return FALSE;
}

BOOL CUpdateDlg::OnCommand(UINT nId, UINT nCode, HWND)
{
    if (nId != IDC_BROWSE || nCode != BN_CLICKED)
        return FALSE;
    OnBrowse();
    return TRUE;
}

void CUpdateDlg::OnBrowse()
{
    std::string title = LoadStdString(IDS_CHOOSE_TARGET_FOLDER);
    std::string folder;
    if (BrowseForFolder(m_hWnd, title.c_str(), BIF_RETURNONLYFSDIRS, nullptr, folder) == browseChosen)
        m_editTarget.SetWindowText(folder.c_str());
}

void CUpdateDlg::OnOK()
{
    // Each try starts from the text in the controls, so changes that a failed try made to the
    // members are dropped.
    UpdateData(TRUE);
    BOOL bFile = IsExistingFile(m_strSource.c_str());
    BOOL bFolder = IsExistingFolder(m_strSource.c_str());
    if (!bFile && !bFolder)
    {
        ShowMessage(IDS_SOURCE_GONE, MB_ICONWARNING);
        m_editSource.SetFocus();
        return;
    }
    if (m_strTarget.empty())
    {
        if (m_bTargetWasEmpty || ShowMessage(IDS_DELETE_QUESTION, MB_ICONQUESTION | MB_YESNO) == IDYES)
            CDialog::OnOK();
        else
            m_editTarget.SetFocus();
        return;
    }
    if (UINT nRefusal = GetPathRefusal(m_strTarget.c_str()))
    {
        ShowMessage(nRefusal, MB_ICONERROR, m_strTarget.c_str());
        m_editTarget.SetFocus();
        return;
    }
    if (!(bFile ? OnOKFile() : OnOKFolder()))
    {
        m_editTarget.SetFocus();
        return;
    }
    // Comes after the target is completed, because the comparison of roots needs a full path and
    // the user may have typed less.
    if (!IsWindowsNT() && !PathIsSameRootA(m_strSource.c_str(), m_strTarget.c_str()))
    {
        ShowMessage(IDS_DIFFERENT_DRIVES_9X, MB_ICONWARNING);
        m_editTarget.SetFocus();
        return;
    }
    // The user sees the completed target and the stripped source before the dialog closes.
    UpdateData(FALSE);
    CDialog::OnOK();
}

// An existing target is accepted unless it is the source itself. One that does not exist yet needs
// an existing folder: C:\dir\new.txt passes only if C:\dir is there.
BOOL CUpdateDlg::OnOKFile()
{
    m_strTarget = MakeTargetPath(m_strSource.c_str(), m_strTarget.c_str());
    if (IsExistingFile(m_strTarget.c_str()))
    {
        if (!IsSamePath(m_strTarget.c_str(), m_strSource.c_str()))
            return TRUE;
        ShowMessage(IDS_SAME_SOURCE_TARGET, MB_ICONWARNING);
        return FALSE;
    }
    if (!IsExistingFolder(GetFolderPart(m_strTarget).c_str()))
    {
        ShowMessage(IDS_INVALID_PATH, MB_ICONWARNING);
        return FALSE;
    }
    return TRUE;
}

BOOL CUpdateDlg::OnOKFolder()
{
    // Both paths are stripped before the target is resolved against the source and compared with
    // it, so a trailing backslash cannot make the same folder look like another.
    StripTrailing(m_strSource);
    StripTrailing(m_strTarget);
    m_strTarget = ResolveRelativePath(m_strSource.c_str(), m_strTarget.c_str());
    // A target too long to resolve would turn the entry into a delete.
    if (m_strTarget.empty())
    {
        ShowMessage(IDS_INVALID_PATH, MB_ICONWARNING);
        return FALSE;
    }
    if (IsSamePath(m_strTarget.c_str(), m_strSource.c_str()))
    {
        ShowMessage(IDS_SAME_SOURCE_TARGET, MB_ICONWARNING);
        return FALSE;
    }
    return TRUE;
}

/*
 * Runs the dialog for the one path in m_strPath, which must be set before the dialog opens because
 * OnInitDialog uses it for the caption and the first search. The list does the searching, ending
 * and freeing itself; the commands here pass on to it. Selection changes and freed rows lead to
 * UpdateEndButton, which matches the buttons to what is selected.
 */
#include "process/ProcessDlg.h"

#include "engine/FileIdentity.h"
#include "framework/Strings.h"
#include "resource.h"

#include <shlwapi.h>

CProcessDlg::CProcessDlg(HWND hParent) : CDialog(IDD_PROCESSES, hParent)
{
}

CProcessDlg::~CProcessDlg() = default;

void CProcessDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_PROCESS_LIST, m_listProcesses);
    DDX_Control(pDX, IDC_END_PROCESS, m_btnEndProcess);
    DDX_Control(pDX, IDC_FREE_FILE, m_btnFreeFile);
}

BOOL CProcessDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_listProcesses.InitList();
    // The template's caption is the format; the file name is only its argument, so a '%' in it stays as it is.
    SetWindowText(FormatString(GetWindowText().c_str(), PathFindFileNameA(m_strPath.c_str())).c_str());
    ListProcesses();
    return TRUE;
}

void CProcessDlg::ListProcesses()
{
    // The path is looked up again on each listing. If it has gone by then, no search runs and the
    // rows of the last listing stay.
    const char* pszPath = m_strPath.c_str();
    if (IsExistingFile(pszPath) || IsExistingFolder(pszPath))
        m_listProcesses.FindProcesses(pszPath, IsExistingFolder(pszPath));
}

BOOL CProcessDlg::OnCommand(UINT nId, UINT, HWND)
{
    switch (nId)
    {
    case IDC_REFRESH:
        OnRefresh();
        return TRUE;
    case IDC_END_PROCESS:
        OnEndProcess();
        return TRUE;
    case IDC_FREE_FILE:
        OnFreeFile();
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CProcessDlg::OnNotify(NMHDR* pHeader, LRESULT* pResult)
{
    if (pHeader->idFrom != IDC_PROCESS_LIST || (pHeader->code != LVN_ITEMCHANGED && pHeader->code != LVN_ITEMACTIVATE))
        return FALSE;
    UpdateEndButton();
    *pResult = 0;
    return TRUE;
}

void CProcessDlg::OnRefresh()
{
    ListProcesses();
}

void CProcessDlg::OnEndProcess()
{
    m_listProcesses.EndSelectedProcesses();
}

void CProcessDlg::OnFreeFile()
{
    m_listProcesses.FreeSelectedFiles();
    // A freed row goes without a change of selection that the list would report.
    UpdateEndButton();
}

void CProcessDlg::UpdateEndButton()
{
    int nSelected = m_listProcesses.GetSelectedCount();
    BOOL bFree = m_listProcesses.HasSelectedOpenRow();
    HWND hFocus = GetFocus();
    // The focus moves before the button is disabled: a disabled window that holds the focus takes
    // no keys, and the keyboard would seem dead. With only a loaded module selected, ending stays
    // possible while freeing does not.
    if ((nSelected == 0 && hFocus == m_btnEndProcess) || (!bFree && hFocus == m_btnFreeFile))
        m_listProcesses.SetFocus();
    m_btnEndProcess.EnableWindow(nSelected > 0);
    m_btnFreeFile.EnableWindow(bFree);
}

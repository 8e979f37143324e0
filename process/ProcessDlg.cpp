#include "process/ProcessDlg.h"

#include "engine/Platform.h"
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
}

BOOL CProcessDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_listProcesses.InitList();
    // The template's caption is the format; the file name is only its argument, so a '%' in it stays as it is.
    SetWindowText(FormatString(GetWindowText().c_str(), PathFindFileNameA(m_strPath.c_str())).c_str());
    if (IsExistingFile(m_strPath.c_str()))
        m_listProcesses.FindProcesses(m_strPath.c_str());
    return TRUE;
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
    if (IsExistingFile(m_strPath.c_str()))
        m_listProcesses.FindProcesses(m_strPath.c_str());
}

void CProcessDlg::OnEndProcess()
{
    m_listProcesses.EndSelectedProcesses();
}

void CProcessDlg::UpdateEndButton()
{
    int nSelected = m_listProcesses.GetSelectedCount();
    if (nSelected == 0 && GetFocus() == m_btnEndProcess)
        m_listProcesses.SetFocus();
    m_btnEndProcess.EnableWindow(nSelected > 0);
}

#pragma once

#include "framework/Button.h"
#include "framework/Dialog.h"
#include "process/ProcessListCtrl.h"

#include <string>

// Lists the processes that use one file or folder, ends those the user selects, and frees the file in them.
class CProcessDlg : public CDialog
{
public:
    explicit CProcessDlg(HWND hParent = nullptr);
    ~CProcessDlg() override;

    std::string m_strPath;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(UINT nId, UINT nCode, HWND hControl) override;
    BOOL OnNotify(NMHDR* pHeader, LRESULT* pResult) override;

private:
    void UpdateEndButton();
    void OnRefresh();
    void OnEndProcess();
    void OnFreeFile();
    void ListProcesses();

    CProcessListCtrl m_listProcesses;
    CButton m_btnEndProcess;
    CButton m_btnFreeFile;
};

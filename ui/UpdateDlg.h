#pragma once

#include "framework/Dialog.h"
#include "framework/Edit.h"

#include <string>

// Asks for the whole target path of an entry; a folder can be picked with the system's browser.
class CUpdateDlg : public CDialog
{
public:
    explicit CUpdateDlg(HWND hParent = nullptr);
    ~CUpdateDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    CEdit m_editSource;
    CEdit m_editTarget;
    std::string m_strTarget;
    std::string m_strSource;
    BOOL m_bTargetWasEmpty;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(UINT nId, UINT nCode, HWND hControl) override;

private:
    void OnBrowse();
    BOOL OnOKFile();
    BOOL OnOKFolder();
};

#pragma once

#include "framework/Dialog.h"

#include <string>

// Asks for the whole target path of an entry; a folder can be picked with the system's browser.
class CUpdateDlg : public CDialog
{
public:
    explicit CUpdateDlg(HWND hParent = nullptr);
    ~CUpdateDlg() override;

    std::string m_strTarget;
    std::string m_strSource;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(UINT nId, UINT nCode, HWND hControl) override;

private:
    void OnBrowse();
    BOOL OnOKFile();
    BOOL OnOKFolder();

    CWindow m_editSource;
    CWindow m_editTarget;
    BOOL m_bTargetWasEmpty;
};

#pragma once

#include "ui/TargetDlg.h"

#include <string>

// Asks for the whole target path of an entry; a folder can be picked with the system's browser.
class CUpdateDlg : public CTargetDlg
{
public:
    explicit CUpdateDlg(HWND hParent = nullptr);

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

#pragma once

#include "ui/TargetDlg.h"

#include <string>

// Asks for the new file name of an entry that renames a file within its folder.
class CRenameDlg : public CTargetDlg
{
public:
    explicit CRenameDlg(HWND hParent = nullptr);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void OnOKButton();

    CWindow m_editTargetName;
    std::string m_strSourceName;
    std::string m_strTargetName;
};

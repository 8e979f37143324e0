#pragma once

#include "framework/Dialog.h"
#include "framework/Edit.h"

#include <string>

// Asks for the new file name of an entry that renames a file within its folder.
class CRenameDlg : public CDialog
{
public:
    explicit CRenameDlg(HWND hParent = nullptr);
    ~CRenameDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    std::string m_strSourcePath;
    std::string m_strTargetPath;
    CEdit m_editTargetName;
    std::string m_strSourceName;
    std::string m_strTargetName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void OnOKButton();
};

#pragma once

#include "framework/Dialog.h"

#include <string>

// Asks for the new file name of an entry that renames a file within its folder.
class CRenameDlg : public CDialog
{
public:
    explicit CRenameDlg(HWND hParent = nullptr);
    ~CRenameDlg() override;

    std::string m_strSource;
    std::string m_strTarget;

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

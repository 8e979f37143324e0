#pragma once

#include "framework/Dialog.h"

#include <string>

// A dialog that changes the target of one entry: the caller sets both paths, runs it, and after IDOK reads the
// target back. The rename and the update dialog are its two forms.
class CTargetDlg : public CDialog
{
public:
    CTargetDlg(UINT nIdTemplate, HWND hParent) : CDialog(nIdTemplate, hParent) {}

    std::string m_strSource;
    std::string m_strTarget;
};

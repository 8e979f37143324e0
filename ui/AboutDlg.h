#pragma once

#include "framework/Dialog.h"
#include "framework/Font.h"
#include "framework/Static.h"
#include "ui/LinkStatic.h"

#include <string>

// The About box: heavy title, icon, the version of the program's own file, and the maker's link.
class CAboutDlg : public CDialog
{
public:
    explicit CAboutDlg(HWND hParent = nullptr);
    ~CAboutDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    // The tests' door to the link label.
    friend struct DialogTestAccess;

    void MakeTitleFont();
    void FitTitleToText();

    CLinkStatic m_linkHome;
    CStatic m_staticTitle;
    CFont m_fontTitle;
};

// "1.09 (build 47.1)", with " [BETA]" for a pre-release build.
std::string FormatVersionText(const VS_FIXEDFILEINFO& info);

#pragma once

#include "ui/AboutDlg.h"
#include "ui/MainDlg.h"

// The one door through which tests and the picture generator reach what the dialogs keep to themselves.
struct DialogTestAccess
{
    static CFileListCtrl& List(CMainDlg& dlg) { return dlg.m_list; }
    static int IsApplied(const CMainDlg& dlg) { return dlg.m_bApplied; }
    static int IsPendingLoaded(const CMainDlg& dlg) { return dlg.m_bPendingLoaded; }
    static CAddCommands& Add(CMainDlg& dlg) { return dlg.m_addCommands; }
    static BFFCALLBACK BrowseCallback() { return &CAddCommands::BrowseCallback; }
    static CLinkStatic& HomeLink(CAboutDlg& dlg) { return dlg.m_linkHome; }
};

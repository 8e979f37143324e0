#pragma once

#include "framework/Button.h"
#include "framework/Dialog.h"
#include "ui/AddCommands.h"
#include "ui/FileListCtrl.h"
#include "ui/FolderBrowser.h"
#include "ui/LinkStatic.h"
#include "ui/WindowLockWait.h"

#include <shellapi.h>

#include <functional>
#include <string>
#include <unordered_map>

// The program's main window: the list of work, the three options, Apply and the list commands.
class CMainDlg : public CDialog
{
public:
    explicit CMainDlg(HWND hParent = nullptr);
    ~CMainDlg() override;

    void UpdateApplyButton();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(UINT nId, UINT nCode, HWND hControl) override;
    BOOL OnNotify(NMHDR* pHeader, LRESULT* pResult) override;
    BOOL OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnDestroy() override;

    // The list of work; a window made from this one (the screenshots' driver) fills it as it likes.
    CFileListCtrl m_list;

private:
    // The tests' door to the list, the add commands and the Apply state.
    friend struct DialogTestAccess;

    BOOL OnPaint();
    void OnAddButton();
    void OnListDblClk(LRESULT* pResult);
    void OnSelectAll();
    void OnShowPath();
    void OnDowngrade();
    void OnListGetInfoTip(NMLVGETINFOTIPA* pInfo);
    void OnLoadPending();
    // Takes the operations that the window read or registered off the system's list, waiting for the list as the
    // window waits; onCleared runs while the list is still held. FALSE, said in a box, when the list could not be
    // had or written back: then it is as it was.
    BOOL ClearPendingList(const std::function<void()>& onCleared = nullptr);
    // TRUE when the lock holds the pending list; else says why not, in a box.
    BOOL IsListHeld(const CPendingListLock& lock);
    void OnAbout();
    void OnAutoClose();
    void OnRemove();
    void OnEdit();
    void OnSourceProcesses();
    void OnTargetProcesses();
    void ShowProcesses(BOOL bSource);
    void OnClearList();
    void WriteLog();
    // Finds the processes that keep the rows Apply could not finish at once; those of the delayed rows.
    std::string FindHolders();
    // The processes that the last Apply found keeping the entry's row, while the row still shows that outcome.
    std::string GetHolders(const CFileEntry* pEntry) const;

    CButton m_chkDowngrade;
    CButton m_chkShowPath;
    CButton m_btnApply;
    CButton m_btnClose;
    CButton m_btnAdd;
    CAddCommands m_addCommands;
    CLinkStatic m_link;
    int m_bShowPath;
    int m_bDowngrade;
    HICON m_hIcon;
    HACCEL m_hAccel;
    int m_bAutoClose;
    int m_bApplied;
    int m_bPendingLoaded;
    CButton m_chkAutoClose;
    std::unordered_map<const CFileEntry*, std::string> m_holders;
    // How the window waits while another process holds the system's pending list.
    CWindowLockWait m_lockWait;
};

// The log's name: the executable's path with every ".exe" made ".log", or ".log" appended when that
// would leave the executable's own name.
std::string GetLogFilePath(const std::string& exePath);
// A text of the log as it is written: UTF-8 (escaped names made whole) where bUtf8, else the ANSI text itself.
std::string ToLogText(const std::string& text, BOOL bUtf8);
// The C locale's long date and time, as in "Friday, March 05, 2004 09:07:03".
std::string FormatLogDate(const SYSTEMTIME& time);

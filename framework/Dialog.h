#pragma once

#include "framework/Window.h"

#include <string>

class CDialog;

// One pass of data exchange between a dialog's controls and its members.
class CDataExchange
{
public:
    CDataExchange(CDialog* pDialog, BOOL bSaveAndValidate) : m_pDialog(pDialog), m_bSaveAndValidate(bSaveAndValidate) {}
    CDialog* m_pDialog;
    BOOL m_bSaveAndValidate;
};

void DDX_Control(CDataExchange* pDX, int nId, CSubclassedWindow& control);
void DDX_Control(CDataExchange* pDX, int nId, CWindow& control);
void DDX_Check(CDataExchange* pDX, int nId, int& nValue);
void DDX_Text(CDataExchange* pDX, int nId, std::string& text);

// A dialog from a dialog resource, run modally by a message loop of its own, so that each message
// passes PreTranslateMessage (controls first, then the dialog) before the dialog manager sees it.
class CDialog : public CWindow
{
public:
    explicit CDialog(UINT nIdTemplate, HWND hParent = nullptr);
    ~CDialog() override;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // -1 when the dialog could not be created, which the application reports (ReportDialogFailure) before the
    // caller sees it; also -1 when a quit ended the loop.
    INT_PTR DoModal();
    void EndDialog(int nResult);
    // EndDialog was called; the dialog goes once its loop sees it.
    BOOL IsEnded() const { return m_bEnded; }
    void UpdateData(BOOL bSaveAndValidate = TRUE);

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual void DoDataExchange(CDataExchange* pDX);
    // Commands other than IDOK and IDCANCEL; TRUE when handled.
    virtual BOOL OnCommand(UINT nId, UINT nCode, HWND hControl);
    // Notifications from the controls; TRUE when handled, with the result in *pResult.
    virtual BOOL OnNotify(NMHDR* pHeader, LRESULT* pResult);
    // Any other message; TRUE when handled, with the result in *pResult.
    virtual BOOL OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void OnDestroy() {}

    UINT m_nIdTemplate;
    HWND m_hWndParent;

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND: reflected to the control that sent it, else IDOK, IDCANCEL or OnCommand.
    BOOL HandleCommand(WPARAM wParam, LPARAM lParam);
    BOOL PreTranslateChain(MSG* pMsg);
    INT_PTR ReportCreateFailure();

    int m_nModalResult;
    BOOL m_bEnded;
};

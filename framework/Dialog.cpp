/*
 * Shows a dialog template as a modal dialog by creating a modeless window, disabling its owner and
 * running a message loop here. DialogProc ties the window to its object at WM_INITDIALOG and
 * passes later messages to HandleMessage, which offers commands, notifications and some colour
 * messages to the control's own class before the dialog's virtual handlers. EndDialog just records
 * the result and a flag; the loop in DoModal sees the flag, and DoModal then destroys the window.
 * UpdateData moves values between members and controls through DoDataExchange and the DDX
 * functions.
 */
#include "framework/Dialog.h"

#include "framework/App.h"
#include "framework/Resources.h"

namespace
{
HWND GetDefaultOwner()
{
    CWinApp* pApp = AfxGetApp();
    HWND hOwner = pApp ? pApp->GetMainWindow() : nullptr;
    if (hOwner != nullptr && IsWindow(hOwner))
        return GetLastActivePopup(hOwner);
    return nullptr;
}

// The messages whose answer is the dialog procedure's return value rather than DWLP_MSGRESULT.
bool ReturnsDirectly(UINT uMsg)
{
    // For WM_CTLCOLORSTATIC, for example, the system takes the returned value itself as the brush.
    // WM_INITDIALOG also answers directly, but HandleMessage returns before it would ask here.
    switch (uMsg)
    {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
        return true;
    default:
        return false;
    }
}
} // namespace

// DoDataExchange runs at each UpdateData, in both directions, so a control bound by an earlier run
// is left alone and not subclassed twice.
void DDX_Control(CDataExchange* pDX, int nId, CSubclassedWindow& control)
{
    if (static_cast<HWND>(control) == nullptr)
        control.SubclassWindow(pDX->m_pDialog->GetDlgItem(nId));
}

void DDX_Control(CDataExchange* pDX, int nId, CWindow& control)
{
    if (static_cast<HWND>(control) == nullptr)
        control.Attach(pDX->m_pDialog->GetDlgItem(nId));
}

// nValue is the button state as Windows numbers it: 0 unchecked, 1 checked, 2 indeterminate for a
// three-state box.
void DDX_Check(CDataExchange* pDX, int nId, int& nValue)
{
    HWND hControl = pDX->m_pDialog->GetDlgItem(nId);
    if (pDX->m_bSaveAndValidate)
        nValue = static_cast<int>(SendMessageA(hControl, BM_GETCHECK, 0, 0));
    else
        SendMessageA(hControl, BM_SETCHECK, nValue, 0);
}

void DDX_Text(CDataExchange* pDX, int nId, std::string& text)
{
    CWindow control(pDX->m_pDialog->GetDlgItem(nId));
    if (pDX->m_bSaveAndValidate)
        text = control.GetWindowText();
    else
        control.SetWindowText(text.c_str());
}

CDialog::CDialog(UINT nIdTemplate, HWND hParent)
    : m_nIdTemplate(nIdTemplate), m_hWndParent(hParent), m_nModalResult(-1), m_bEnded(FALSE)
{
}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal()
{
    HWND hOwner = m_hWndParent ? m_hWndParent : GetDefaultOwner();
    // Reset before the window is created, since OnInitDialog may already call EndDialog. The
    // result stays -1 when the loop ends without EndDialog, through a quit or a GetMessageA error.
    m_bEnded = FALSE;
    m_nModalResult = -1;
    HINSTANCE hInstance = AfxGetResourceHandle();
    const void* pTemplate = LoadResourceData(hInstance, RT_DIALOG, m_nIdTemplate);
    if (pTemplate == nullptr)
        return ReportCreateFailure();
    // WM_INITDIALOG, and with it OnInitDialog, runs inside this call; the last argument is how
    // DialogProc finds the object.
    HWND hWnd = CreateDialogIndirectParamA(hInstance, static_cast<LPCDLGTEMPLATEA>(pTemplate), hOwner, DialogProc,
                                           reinterpret_cast<LPARAM>(this));
    if (hWnd == nullptr)
    {
        // A dialog that went during WM_INITDIALOG has left its handle behind.
        m_hWnd = nullptr;
        return ReportCreateFailure();
    }

    // An owner that was already disabled, say by another modal dialog, is not enabled again at the
    // end.
    BOOL bOwnerEnabled = hOwner != nullptr && ::IsWindowEnabled(hOwner);
    if (bOwnerEnabled)
        ::EnableWindow(hOwner, FALSE);
    // A dialog ended in OnInitDialog is never shown, and the loop below is skipped.
    if (!m_bEnded)
        ShowWindow(hWnd, SW_SHOWNORMAL);

    MSG msg;
    while (!m_bEnded)
    {
        BOOL bGot = GetMessageA(&msg, nullptr, 0, 0);
        if (bGot == -1)
            break;
        if (!bGot)
        {
            // Hand the quit on to whichever loop runs outside this one.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Controls and the dialog see the message before IsDialogMessageA, which would otherwise
        // use up keys such as Tab, Enter and Escape for navigation.
        if (!PreTranslateChain(&msg) && !IsDialogMessageA(hWnd, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // The owner is enabled before the dialog goes, so that the system activates the owner, not another program.
    if (bOwnerEnabled)
        ::EnableWindow(hOwner, TRUE);
    // Activation moves to the owner just when the dialog still has it, so another window the user
    // went to is left in front.
    if (hOwner != nullptr && GetActiveWindow() == hWnd)
        SetActiveWindow(hOwner);
    // WM_DESTROY arrives during this call and still goes through HandleMessage to OnDestroy, so
    // m_hWnd is cleared after it, not before.
    DestroyWindow(hWnd);
    m_hWnd = nullptr;
    return m_nModalResult;
}

INT_PTR CDialog::ReportCreateFailure()
{
    // Read first and put back last, because the report may change it and the caller of DoModal may
    // want it with the -1.
    DWORD dwError = GetLastError();
    if (CWinApp* pApp = AfxGetApp())
        pApp->ReportDialogFailure(dwError);
    SetLastError(dwError);
    return -1;
}

BOOL CDialog::PreTranslateChain(MSG* pMsg)
{
    // Goes from the window addressed up to the dialog: for a key in the edit part of a combo box,
    // the edit is asked first, then the combo box, then the dialog. The first that returns TRUE
    // stops the message.
    for (HWND h = pMsg->hwnd; h != nullptr && h != m_hWnd; h = GetParent(h))
    {
        CSubclassedWindow* pControl = CSubclassedWindow::FromHandle(h);
        if (pControl != nullptr && pControl->PreTranslateMessage(pMsg))
            return TRUE;
    }
    // The loop gets messages for the whole thread; those for windows outside this dialog, or for
    // no window, do not reach its PreTranslateMessage.
    if (pMsg->hwnd != m_hWnd && !IsChild(m_hWnd, pMsg->hwnd))
        return FALSE;
    return PreTranslateMessage(pMsg);
}

// The window and its controls stay usable after this until DoModal leaves its loop. Of two calls,
// the later result counts.
void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bEnded = TRUE;
    // Wakes the loop in case nothing else is queued.
    PostMessage(WM_NULL);
}

void CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
}

BOOL CDialog::OnInitDialog()
{
    // Also binds the controls named in DDX_Control, so an override must call this before it uses
    // them. TRUE lets the system set the initial focus.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    // There is no UpdateData here, so the members keep the values they had before the user's
    // edits.
    EndDialog(IDCANCEL);
}

BOOL CDialog::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

BOOL CDialog::OnCommand(UINT, UINT, HWND)
{
    return FALSE;
}

BOOL CDialog::OnNotify(NMHDR*, LRESULT*)
{
    return FALSE;
}

BOOL CDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CDialog* pThis;
    if (uMsg == WM_INITDIALOG)
    {
        pThis = reinterpret_cast<CDialog*>(lParam);
        pThis->m_hWnd = hWnd;
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
    }
    else
    {
        pThis = reinterpret_cast<CDialog*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    }
    // Some messages, such as WM_SETFONT, come before WM_INITDIALOG, when no object is stored yet;
    // they get the default handling.
    if (pThis == nullptr)
        return FALSE;
    try
    {
        return pThis->HandleMessage(uMsg, wParam, lParam);
    }
    catch (...)
    {
        AfxAbortOnException();
        return FALSE;
    }
}

BOOL CDialog::HandleCommand(WPARAM wParam, LPARAM lParam)
{
    HWND hControl = reinterpret_cast<HWND>(lParam);
    CSubclassedWindow* pControl = CSubclassedWindow::FromHandle(hControl);
    LRESULT lResult = 0;
    // The control's own class goes first and can take even a click on OK or Cancel away from the
    // dialog.
    if (pControl != nullptr && pControl->OnReflectedMessage(WM_COMMAND, wParam, lParam, &lResult))
        return TRUE;
    UINT nId = LOWORD(wParam);
    UINT nCode = HIWORD(wParam);
    // Enter in a dialog without an OK button still sends IDOK, with a null control. Other codes
    // from the button, such as BN_SETFOCUS (6), go on to OnCommand. IDCANCEL and Escape work
    // alike.
    if (nId == IDOK && (nCode == BN_CLICKED || hControl == nullptr))
    {
        OnOK();
        return TRUE;
    }
    if (nId == IDCANCEL && (nCode == BN_CLICKED || hControl == nullptr))
    {
        OnCancel();
        return TRUE;
    }
    return OnCommand(nId, nCode, hControl);
}

INT_PTR CDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    BOOL bHandled = FALSE;
    switch (uMsg)
    {
    case WM_INITDIALOG:
        return OnInitDialog();

    case WM_COMMAND:
        return HandleCommand(wParam, lParam);

    case WM_NOTIFY:
    {
        NMHDR* pHeader = reinterpret_cast<NMHDR*>(lParam);
        CSubclassedWindow* pControl = CSubclassedWindow::FromHandle(pHeader->hwndFrom);
        bHandled = pControl != nullptr && pControl->OnReflectedMessage(uMsg, wParam, lParam, &lResult);
        if (!bHandled)
            bHandled = OnNotify(pHeader, &lResult);
        break;
    }

    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    {
        // In these messages lParam is the handle of the control to be painted. The other colour
        // messages go straight to OnMessage.
        CSubclassedWindow* pControl = CSubclassedWindow::FromHandle(reinterpret_cast<HWND>(lParam));
        bHandled = pControl != nullptr && pControl->OnReflectedMessage(uMsg, wParam, lParam, &lResult);
        if (!bHandled)
            bHandled = OnMessage(uMsg, wParam, lParam, &lResult);
        break;
    }

    case WM_DESTROY:
        OnDestroy();
        return TRUE;

    default:
        bHandled = OnMessage(uMsg, wParam, lParam, &lResult);
        break;
    }
    // FALSE leaves the message to the system's default dialog handling, and lResult is dropped.
    if (!bHandled)
        return FALSE;
    if (ReturnsDirectly(uMsg))
        return static_cast<INT_PTR>(lResult);
    // Set last, right before returning TRUE: a message handled in between could overwrite it. The
    // system then takes the answer from here, such as the result OnNotify stored.
    SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, lResult);
    return TRUE;
}

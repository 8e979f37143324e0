/*
 * Runs the main window: it feeds the list from the system's pending operations, the Add commands
 * and dropped files, and keeps the Apply button in step with it. Stored options are read in the
 * constructor, shown by DoDataExchange, changed by the click handlers and written back in
 * OnDestroy. Loading is posted from OnInitDialog and ends in OnLoadPending. Access to the system's
 * list goes through CPendingListLock with m_lockWait; while that waits, the window still gets
 * messages, so dropping, closing and the cursor check IsWaiting first.
 */
#include "ui/MainDlg.h"

#include "engine/BatchRun.h"
#include "engine/PendingOperations.h"
#include "engine/SystemInfo.h"
#include "framework/App.h"
#include "framework/Menu.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"
#include "process/ProcessDlg.h"
#include "ui/AboutDlg.h"
#include "ui/FileEntryUi.h"

#include <shellapi.h>

#include <utility>

namespace
{
const UINT WM_LOAD_PENDING = WM_APP + 1;
const char kOptions[] = "Options";
} // namespace

CMainDlg::CMainDlg(HWND hParent)
    : CDialog(IDD_MAIN, hParent),
      m_addCommands(m_list, *this),
      m_bShowPath(0),
      m_bDowngrade(0),
      m_hIcon(nullptr),
      m_hAccel(nullptr),
      m_bAutoClose(0),
      m_bApplied(0),
      m_bPendingLoaded(0),
      m_lockWait(*this)
{
    HINSTANCE hInstance = AfxGetResourceHandle();
    // Neither handle is destroyed later: LoadIcon returns a shared icon, and the system frees
    // accelerator tables loaded from resources.
    m_hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_MAINFRAME));
    m_hAccel = LoadAcceleratorsA(hInstance, MAKEINTRESOURCEA(IDR_MAIN_ACCEL));
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr)
    {
        m_bShowPath = pApp->GetProfileInt(kOptions, "ShowPath", 0);
        m_bDowngrade = pApp->GetProfileInt(kOptions, "Downgrade", 0);
        m_bAutoClose = pApp->GetProfileInt(kOptions, "AutoClose", 0);
    }
}

CMainDlg::~CMainDlg() = default;

void CMainDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_DOWNGRADE, m_chkDowngrade);
    DDX_Control(pDX, IDC_SHOWPATH, m_chkShowPath);
    DDX_Control(pDX, IDOK, m_btnApply);
    DDX_Control(pDX, IDCANCEL, m_btnClose);
    DDX_Control(pDX, IDC_ADD, m_btnAdd);
    DDX_Control(pDX, IDC_FILELIST, m_list);
    DDX_Control(pDX, IDC_LINK, m_link);
    DDX_Control(pDX, IDC_AUTOCLOSE, m_chkAutoClose);
    DDX_Check(pDX, IDC_SHOWPATH, m_bShowPath);
    DDX_Check(pDX, IDC_DOWNGRADE, m_bDowngrade);
    DDX_Check(pDX, IDC_AUTOCLOSE, m_bAutoClose);
}

BOOL CMainDlg::PreTranslateMessage(MSG* pMsg)
{
    // Accelerators go first, so that the dialog's own key handling cannot consume them; a match
    // comes back as WM_COMMAND and reaches OnCommand like a button click.
    if (m_hAccel != nullptr && TranslateAcceleratorA(m_hWnd, m_hAccel, pMsg))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CMainDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    // InitList and SetShowPath run while the list is empty, so rows added later find their columns
    // and get the right source text at once.
    m_list.InitList();
    m_list.SetShowPath(m_bShowPath);
    m_link.SetLink(TRIVALEN_HOME_PAGE, LoadStdString(IDS_HOME_PAGE_TIP).c_str());
    DragAcceptFiles(m_hWnd, TRUE);
    // The system's pending operations are loaded once the window shows, so that question 14 stands over it.
    PostMessage(WM_LOAD_PENDING);
    return TRUE;
}

BOOL CMainDlg::OnCommand(UINT nId, UINT, HWND)
{
    switch (nId)
    {
    case IDC_ADD:
        OnAddButton();
        break;
    case ID_SELECT_ALL:
        OnSelectAll();
        break;
    case IDC_SHOWPATH:
        OnShowPath();
        break;
    case IDC_DOWNGRADE:
        OnDowngrade();
        break;
    case IDC_ABOUT:
        OnAbout();
        break;
    case IDC_AUTOCLOSE:
        OnAutoClose();
        break;
    case ID_REMOVE:
        OnRemove();
        break;
    case ID_EDIT:
        OnEdit();
        break;
    case ID_SOURCE_PROCESSES:
        OnSourceProcesses();
        break;
    case ID_TARGET_PROCESSES:
        OnTargetProcesses();
        break;
    case ID_CLEAR_LIST:
        OnClearList();
        break;
    default:
    {
        // Ids without a case of their own are offered to m_addCommands; one that it does not claim
        // is reported as unhandled. The Apply button is looked at only when the list changed.
        BOOL bListChanged = FALSE;
        if (!m_addCommands.OnCommand(nId, &bListChanged))
            return FALSE;
        if (bListChanged)
            UpdateApplyButton();
        break;
    }
    }
    return TRUE;
}

BOOL CMainDlg::OnNotify(NMHDR* pHeader, LRESULT* pResult)
{
    if (pHeader->idFrom != IDC_FILELIST)
        return FALSE;
    switch (pHeader->code)
    {
    case NM_DBLCLK:
        OnListDblClk(pResult);
        return TRUE;
    case LVN_GETINFOTIPA:
        OnListGetInfoTip(reinterpret_cast<NMLVGETINFOTIPA*>(pHeader));
        *pResult = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CMainDlg::OnMessage(UINT uMsg, WPARAM wParam, LPARAM, LRESULT* pResult)
{
    switch (uMsg)
    {
    case WM_PAINT:
        return OnPaint();
    case WM_QUERYDRAGICON:
        *pResult = reinterpret_cast<LRESULT>(m_hIcon);
        return TRUE;
    case WM_DROPFILES:
        // While the window waits for the system's list it starts no other work, as its disabled controls say.
        if (m_lockWait.IsWaiting())
            DragFinish(reinterpret_cast<HDROP>(wParam));
        else if (m_addCommands.OnDropFiles(reinterpret_cast<HDROP>(wParam)))
            UpdateApplyButton();
        return TRUE;
    case WM_LOAD_PENDING:
        OnLoadPending();
        *pResult = 0;
        return TRUE;
    case WM_SETCURSOR:
        if (!m_lockWait.IsWaiting())
            return FALSE;
        // TRUE as the result ends the WM_SETCURSOR handling; otherwise the default would put the
        // arrow back over the wait cursor.
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        *pResult = TRUE;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CMainDlg::OnPaint()
{
    // Only the minimised window is painted here; FALSE leaves the rest to the default painting.
    if (!IsIconic(m_hWnd))
        return FALSE;
    PAINTSTRUCT ps;
    HDC hDC = BeginPaint(m_hWnd, &ps);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(hDC));
    RECT rect;
    GetClientRect(&rect);
    // The +1 rounds an odd remainder up: a client width of 101 and a 32-pixel icon leave 69, and x
    // is 35.
    int x = (rect.right - rect.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (rect.bottom - rect.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(hDC, x, y, m_hIcon);
    EndPaint(m_hWnd, &ps);
    return TRUE;
}

void CMainDlg::OnDestroy()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return;
    // The fields are current without reading the check boxes, since each box's click handler
    // stores its state at once.
    pApp->WriteProfileInt(kOptions, "ShowPath", m_bShowPath);
    pApp->WriteProfileInt(kOptions, "Downgrade", m_bDowngrade);
    pApp->WriteProfileInt(kOptions, "AutoClose", m_bAutoClose);
}

void CMainDlg::UpdateApplyButton()
{
    // m_bPendingLoaded keeps the button enabled after the loaded rows are removed, so that an
    // emptied list can still be applied.
    m_btnApply.EnableWindow(m_list.GetItemCount() > 0 || m_bPendingLoaded);
}

void CMainDlg::OnLoadPending()
{
    CEntryArray entries;
    DWORD dwRead;
    {
        // The lock covers only the reading, so other runs do not wait while rows are drawn or a
        // message box stands open.
        CPendingListLock lock(&m_lockWait);
        if (!IsListHeld(lock))
        {
            UpdateApplyButton();
            return;
        }
        dwRead = LoadPendingEntries(entries);
    }
    if (dwRead == ERROR_NOT_ENOUGH_MEMORY)
        ShowMessage(IDS_OUT_OF_MEMORY, MB_ICONERROR);
    // Drawn before question 14.
    if (!m_list.InsertEntries(std::move(entries)))
        ShowMessage(IDS_CANNOT_ADD_TO_LIST, MB_ICONERROR);
    m_bPendingLoaded = m_list.GetItemCount() > 0;
    // What could not be read stays on the system's list as it is. Only administrators may open the list, so
    // others are not told each time.
    if (dwRead != 0 && dwRead != ERROR_ACCESS_DENIED)
        ShowMessage(IDS_PENDING_LIST_UNREADABLE, MB_ICONWARNING, GetSystemErrorText(dwRead).c_str());
    // Yes empties the system's list; the loaded rows stay in this window.
    if (m_list.GetItemCount() > 0 && ShowMessage(IDS_PENDING_QUESTION, MB_ICONQUESTION | MB_YESNO) == IDYES)
        ClearPendingList();
    UpdateApplyButton();
}

BOOL CMainDlg::ClearPendingList(const std::function<void()>& onCleared)
{
    DWORD dwError = 0;
    {
        CPendingListLock lock(&m_lockWait);
        if (!IsListHeld(lock))
            return FALSE;
        // The error is fetched before the lock goes out of scope, because releasing it may
        // overwrite the last error. onCleared runs with the lock still held, so its work follows
        // the clearing with no other holder in between.
        if (!ClearPendingOperations())
            dwError = GetLastError();
        else if (onCleared)
            onCleared();
    }
    if (dwError == 0)
        return TRUE;
    // Shown once the list is free again: another run need not wait for the box.
    ShowMessage(IDS_PENDING_LIST_NOT_CLEARED, MB_ICONERROR, GetSystemErrorText(dwError).c_str());
    return FALSE;
}

BOOL CMainDlg::IsListHeld(const CPendingListLock& lock)
{
    if (lock.IsHeld())
        return TRUE;
    // A timeout and a cancelled wait are both told as a busy list; any other error comes with the
    // system's text for it.
    DWORD dwError = lock.GetError();
    if (dwError == ERROR_TIMEOUT || dwError == ERROR_CANCELLED)
        ShowMessage(IDS_PENDING_LIST_BUSY, MB_ICONWARNING);
    else
        ShowMessage(IDS_PENDING_LIST_NO_LOCK, MB_ICONERROR, GetSystemErrorText(dwError).c_str());
    return FALSE;
}

void CMainDlg::OnAddButton()
{
    CMenu menu;
    if (!menu.Load(AfxGetResourceHandle(), IDR_ADD_MENU))
        return;
    RECT rect;
    // The menu opens at the button's lower left corner; GetWindowRect gives the screen coordinates
    // that a popup needs.
    m_btnAdd.GetWindowRect(&rect);
    TrackPopup(menu.GetSubMenu(0), POINT{rect.left, rect.bottom}, m_hWnd);
}

void CMainDlg::OnShowPath()
{
    m_bShowPath = m_chkShowPath.GetCheck() == BST_CHECKED;
    m_list.SetShowPath(m_bShowPath);
}

void CMainDlg::OnDowngrade()
{
    m_bDowngrade = m_chkDowngrade.GetCheck() == BST_CHECKED;
}

void CMainDlg::OnAutoClose()
{
    m_bAutoClose = m_chkAutoClose.GetCheck() == BST_CHECKED;
}

void CMainDlg::OnSelectAll()
{
    m_list.SelectAll();
    m_list.SetFocus();
}

void CMainDlg::OnRemove()
{
    // Checked first so that the question does not appear with nothing to remove.
    if (m_list.GetNextItem(-1, LVNI_SELECTED) < 0)
        return;
    if (ShowMessage(IDS_REMOVE_QUESTION, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    m_list.RemoveSelected();
    UpdateApplyButton();
}

void CMainDlg::OnClearList()
{
    // Counts down because a deletion moves later rows up: with rows 1 and 2 done, counting up
    // would delete row 1 and then step over old row 2. DeleteItem also frees the entry through the
    // list's OnDeleteItem, so pEntry is dead after it.
    for (int nItem = m_list.GetItemCount() - 1; nItem >= 0; --nItem)
    {
        CFileEntry* pEntry = m_list.GetEntry(nItem);
        if (pEntry != nullptr && pEntry->IsDone())
            m_list.DeleteItem(nItem);
    }
    UpdateApplyButton();
}

void CMainDlg::OnListDblClk(LRESULT* pResult)
{
    OnEdit();
    *pResult = 0;
}

void CMainDlg::OnListGetInfoTip(NMLVGETINFOTIPA* pInfo)
{
    CFileEntry* pEntry = m_list.GetEntry(pInfo->iItem);
    if (pEntry == nullptr || pInfo->pszText == nullptr || pInfo->cchTextMax <= 0)
        return;
    std::string text = NameForDisplay(pEntry->GetDescription());
    std::string holders = GetHolders(pEntry);
    if (!holders.empty())
        text += "\n" + FormatString(LoadStdString(IDS_HELD_BY).c_str(), holders.c_str());
    // One byte is kept for the terminator: with cchTextMax at 80, the text is cut to 79 bytes and
    // the copy is at most 80.
    TruncateMultiByte(text, static_cast<size_t>(pInfo->cchTextMax) - 1);
    memcpy(pInfo->pszText, text.c_str(), text.size() + 1);
}

void CMainDlg::OnCancel()
{
    // While the window waits for the system's list, Close ends the wait, not the window.
    if (m_lockWait.IsWaiting())
    {
        m_lockWait.Cancel();
        return;
    }
    // The tests run left to right, so the question appears only for a list with rows while
    // m_bApplied is not set.
    if (m_bApplied || m_list.GetItemCount() == 0 || ShowMessage(IDS_QUIT_QUESTION, MB_ICONQUESTION | MB_YESNO) == IDYES)
        CDialog::OnCancel();
}

void CMainDlg::OnEdit()
{
    // Without a selection nItem is -1, and GetEntry turns that into null; with several rows
    // selected the first is edited.
    int nItem = m_list.GetNextItem(-1, LVNI_SELECTED);
    CFileEntry* pEntry = m_list.GetEntry(nItem);
    if (pEntry != nullptr && EditEntry(*pEntry))
        m_list.UpdateEntry(nItem, pEntry);
}

void CMainDlg::ShowProcesses(BOOL bSource)
{
    CFileEntry* pEntry = m_list.GetEntry(m_list.GetNextItem(-1, LVNI_SELECTED));
    if (pEntry == nullptr)
        return;
    CProcessDlg dlg;
    dlg.m_strPath = bSource ? pEntry->GetSource() : pEntry->GetTarget();
    dlg.DoModal();
}

void CMainDlg::OnSourceProcesses()
{
    ShowProcesses(TRUE);
}

void CMainDlg::OnTargetProcesses()
{
    ShowProcesses(FALSE);
}

void CMainDlg::OnAbout()
{
    CAboutDlg dlg;
    dlg.DoModal();
}

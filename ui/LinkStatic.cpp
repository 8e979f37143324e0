/*
 * Turns a static label into a link that opens an address. PreSubclassWindow prepares the label in
 * a fixed order: text, underlined font, size, cursor, tooltip. After that the mouse drives it:
 * moves switch m_bHover, a click sets m_bVisited, and a redraw asks for its colour through the
 * reflected WM_CTLCOLORSTATIC, which reads both flags. OpenLink tries the shell first and then the
 * program registered for .htm, and a failure travels back as a small error number.
 */
#include "ui/LinkStatic.h"

#include "framework/App.h"
#include "framework/Dpi.h"
#include "framework/Handle.h"
#include "framework/Strings.h"
#include "resource.h"

#include <shellapi.h>
#include <windowsx.h>

#include <cstring>

namespace
{
const UINT_PTR kToolId = 1;
// CMainDlg uses the same number for a message of its own; the two do not clash because each window
// posts it to itself.
const UINT kWmRefitFont = WM_APP + 1;
// ReadDefaultValue can write this many bytes, so a buffer passed to it must be at least this long.
const size_t kValueSize = MAX_PATH;
} // namespace

void FitStaticToText(HWND hStatic, HFONT hFont, HWND hMeasureWindow)
{
    RECT rect;
    GetWindowRect(hStatic, &rect);
    HWND hParent = GetParent(hStatic);
    if (hParent != nullptr)
        MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rect), 2);

    CWindow label(hStatic);
    std::string text = label.GetWindowText();
    HDC hDC = GetDC(hMeasureWindow);
    HGDIOBJ hOld = hFont ? SelectObject(hDC, hFont) : nullptr;
    SIZE size = GetTextExtentOfCodePage(hDC, text);
    if (hOld != nullptr)
        SelectObject(hDC, hOld);
    ReleaseDC(hMeasureWindow, hDC);

    LONG lStyle = GetWindowLongA(hStatic, GWL_STYLE);
    if (lStyle & SS_CENTERIMAGE)
    {
        int d = (rect.bottom - rect.top - size.cy) / 2;
        rect.top += d;
        rect.bottom -= d;
    }
    else
    {
        rect.bottom = rect.top + size.cy;
    }
    // For a label from 10 to 110 and text 60 wide, centred text gives 30 to 90, right-aligned 50
    // to 110 and left-aligned 10 to 70.
    if (lStyle & SS_CENTER)
    {
        int d = (rect.right - rect.left - size.cx) / 2;
        rect.left += d;
        rect.right -= d;
    }
    else if (lStyle & SS_RIGHT)
    {
        rect.left = rect.right - size.cx;
    }
    else
    {
        rect.right = rect.left + size.cx;
    }
    SetWindowPos(hStatic, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER);
}

CLinkStatic::CLinkStatic()
    : m_crLink(RGB(0, 0, 255)),
      m_crVisited(RGB(128, 0, 128)),
      m_crHover(RGB(255, 0, 0)),
      m_bHover(FALSE),
      m_bVisited(FALSE),
      m_bUnderline(TRUE),
      m_bFitToText(TRUE),
      m_bOwnCursor(FALSE),
      m_hHandCursor(nullptr)
{
}

CLinkStatic::~CLinkStatic()
{
    // A cursor set from outside through the public member belongs to whoever set it; only the copy
    // made by LoadHandCursor is destroyed.
    if (m_hHandCursor != nullptr && m_bOwnCursor)
        DestroyCursor(m_hHandCursor);
}

void CLinkStatic::PreSubclassWindow()
{
    // Without SS_NOTIFY a static control sends no STN_CLICKED, and clicks would be lost.
    SetWindowLongA(m_hWnd, GWL_STYLE, GetWindowLongA(m_hWnd, GWL_STYLE) | SS_NOTIFY);
    std::string text = GetWindowText();
    // Text and address stand in for each other: a label with no link set opens its own text, and
    // an empty label shows its address.
    if (m_strLink.empty())
        m_strLink = text;
    if (text.empty())
        SetWindowText(m_strLink.c_str());

    MakeLinkFont(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    FitToText();
    LoadHandCursor();

    if (m_tipCtrl.Create(m_hWnd, 0))
    {
        RECT rect;
        GetClientRect(&rect);
        m_tipCtrl.AddTool(m_hWnd, m_strLink.c_str(), rect, kToolId);
    }
    CStatic::PreSubclassWindow();
}

void CLinkStatic::MakeLinkFont(HFONT hBase)
{
    LOGFONTA logFont;
    if (hBase != nullptr && GetObjectA(hBase, sizeof(logFont), &logFont) == sizeof(logFont))
    {
        logFont.lfUnderline = static_cast<BYTE>(m_bUnderline);
        // The label keeps the font it has until the new one exists.
        HFONT hLink = CreateFontIndirectA(&logFont);
        if (hLink != nullptr)
        {
            // The label gets the new font before Attach replaces the old one, so it does not keep
            // a handle that m_fontLink has given up. WM_SETFONT passes no ownership; m_fontLink
            // must hold the font as long as the label uses it.
            SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hLink), TRUE);
            m_fontLink.Attach(hLink);
        }
    }
}

// Called before the window exists, this stores only the address, and the tip is dropped:
// PreSubclassWindow then uses the address as the tip.
void CLinkStatic::SetLink(const char* pszLink, const char* pszTip)
{
    m_strLink = pszLink ? pszLink : "";
    if (m_hWnd == nullptr || !IsWindow(m_hWnd))
        return;
    FitToText();
    m_tipCtrl.UpdateTipText(pszTip ? pszTip : m_strLink.c_str(), m_hWnd, kToolId);
}

BOOL CLinkStatic::PreTranslateMessage(MSG* pMsg)
{
    if (static_cast<HWND>(m_tipCtrl) != nullptr)
        m_tipCtrl.RelayEvent(pMsg);
    return CStatic::PreTranslateMessage(pMsg);
}

void CLinkStatic::FitToText()
{
    if (m_hWnd == nullptr || !IsWindow(m_hWnd) || !m_bFitToText)
        return;
    FitStaticToText(m_hWnd, m_fontLink, m_hWnd);
}

void CLinkStatic::LoadHandCursor()
{
    if (m_hHandCursor != nullptr)
        return;
    char szPath[MAX_PATH];
    UINT n = GetWindowsDirectoryA(szPath, MAX_PATH);
    // n leaves out the terminator, and sizeof counts one: the suffix takes 14 bytes, so a
    // directory of up to 246 characters fits in 260.
    if (n == 0 || n + sizeof("\\winhlp32.exe") > MAX_PATH)
        return;
    strcat(szPath, "\\winhlp32.exe");
    CLibrary library;
    if (!library.Load(szPath))
        return;
    HCURSOR hCursor = LoadCursorA(library, MAKEINTRESOURCEA(IDC_HAND_CURSOR));
    if (hCursor != nullptr)
    {
        // The loaded cursor belongs to the module held by the local library, so the label keeps a
        // copy of its own.
        m_hHandCursor = CopyIcon(hCursor);
        m_bOwnCursor = m_hHandCursor != nullptr;
    }
}

BOOL CLinkStatic::OnReflectedMessage(UINT uMsg, WPARAM wParam, LPARAM, LRESULT* pResult)
{
    if (uMsg == WM_COMMAND && HIWORD(wParam) == STN_CLICKED)
    {
        OnClicked();
        *pResult = 0;
        return TRUE;
    }
    if (uMsg == WM_CTLCOLORSTATIC)
    {
        HDC hDC = reinterpret_cast<HDC>(wParam);
        SetTextColor(hDC, m_bHover ? m_crHover : m_bVisited ? m_crVisited : m_crLink);
        SetBkMode(hDC, TRANSPARENT);
        *pResult = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return TRUE;
    }
    return FALSE;
}

LRESULT CLinkStatic::WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg)
    {
    case WM_SETCURSOR:
        if (m_hHandCursor == nullptr)
            return FALSE;
        SetCursor(m_hHandCursor);
        return TRUE;
    case kWmDpiChangedAfterParent:
        // The dialog gives its controls a font for the new DPI, but not this label, whose font is its own; by the
        // time the posted message arrives the dialog has its new font.
        PostMessage(kWmRefitFont);
        return DefWindowProc(uMsg, wParam, lParam);
    case kWmRefitFont:
        MakeLinkFont(reinterpret_cast<HFONT>(::SendMessageA(GetParent(m_hWnd), WM_GETFONT, 0, 0)));
        FitToText();
        return 0;
    case WM_MOUSEMOVE:
    {
        LRESULT lResult = DefWindowProc(uMsg, wParam, lParam);
        OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return lResult;
    }
    default:
        return CStatic::WindowProc(uMsg, wParam, lParam);
    }
}

void CLinkStatic::RedrawNow()
{
    RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// The first move turns hover on and takes the capture; from then on moves outside the label arrive
// too, with client coordinates that may be negative, such as x = -3, and the first one outside
// turns hover off.
void CLinkStatic::OnMouseMove(POINT point)
{
    if (!m_bHover)
    {
        m_bHover = TRUE;
        RedrawNow();
        // The capture lets the label see the move that leaves it.
        SetCapture(m_hWnd);
        return;
    }
    RECT rect;
    GetClientRect(&rect);
    if (PtInRect(&rect, point))
        return;
    m_bHover = FALSE;
    ReleaseCapture();
    RedrawNow();
}

void CLinkStatic::OnClicked()
{
    int nResult = OpenLink(m_strLink.c_str(), SW_SHOW);
    m_bVisited = nResult > 32;
    if (m_bVisited)
    {
        UpdateWindow(m_hWnd);
    }
    else
    {
        MessageBeep(MB_ICONEXCLAMATION);
        ShowOpenError(nResult);
    }
    // The opened program or the message box can take the mouse away, so the move that would end
    // the hover may not come; it is ended here.
    m_bHover = FALSE;
    ReleaseCapture();
    RedrawNow();
}

int CLinkStatic::OpenLink(const char* pszLink, int nShowCmd)
{
    INT_PTR nResult = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", pszLink, nullptr, nullptr, nShowCmd));
    if (static_cast<UINT_PTR>(nResult) > 32)
        return static_cast<int>(nResult);

    char szKey[2 * kValueSize];
    if (ReadDefaultValue(HKEY_CLASSES_ROOT, ".htm", szKey) != ERROR_SUCCESS)
        return static_cast<int>(nResult);
    // The value read for .htm is a class name of at most 259 characters; with the 19 of the suffix
    // and the terminator it needs 279 bytes, well within 520.
    strcat(szKey, "\\shell\\open\\command");
    char szCommand[2 * kValueSize];
    if (ReadDefaultValue(HKEY_CLASSES_ROOT, szKey, szCommand) != ERROR_SUCCESS)
        return static_cast<int>(nResult);

    // The command is cut at its placeholder and the address appended: view.exe "%1" becomes
    // view.exe followed by the address. The quoted form is tried first, since cutting at the bare
    // %1 would leave its opening quote behind. What follows the placeholder is dropped.
    if (char* pPlaceholder = const_cast<char*>(FindTextMultiByte(szCommand, "\"%1\"")))
        *pPlaceholder = '\0';
    else if (char* p = strstr(szCommand, "%1"))
        *p = '\0';
    std::string command = std::string(szCommand) + " " + (pszLink ? pszLink : "");
    return static_cast<int>(WinExec(command.c_str(), nShowCmd));
}

LONG CLinkStatic::ReadDefaultValue(HKEY hRoot, const char* pszSubKey, char* pszValue)
{
    CRegKey key;
    LONG lResult = key.Open(hRoot, pszSubKey, KEY_QUERY_VALUE);
    if (lResult != ERROR_SUCCESS)
        return lResult;
    char szValue[kValueSize] = "";
    LONG cbValue = sizeof(szValue);
    // A value too long for the buffer fails with ERROR_MORE_DATA, and pszValue is then left
    // untouched.
    lResult = RegQueryValueA(key, nullptr, szValue, &cbValue);
    if (lResult != ERROR_SUCCESS)
        return lResult;
    szValue[kValueSize - 1] = '\0';
    strcpy(pszValue, szValue);
    return ERROR_SUCCESS;
}

std::string CLinkStatic::GetOpenErrorText(int nCode)
{
    switch (nCode)
    {
    case 0:
        return "The operating system is out\nof memory or resources.";
    case SE_ERR_FNF:
        return "The specified file was not found.";
    case SE_ERR_PNF:
        return "The specified path was not found.";
    case SE_ERR_ACCESSDENIED:
        return "The operating system denied\naccess to the specified file.";
    case SE_ERR_OOM:
        return "There was not enough memory to complete the operation.";
    case ERROR_BAD_FORMAT:
        return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case SE_ERR_SHARE:
        return "A sharing violation occurred. ";
    case SE_ERR_ASSOCINCOMPLETE:
        return "The filename association is\nincomplete or invalid.";
    case SE_ERR_DDETIMEOUT:
        return "The DDE transaction could not\nbe completed because the request timed out.";
    case SE_ERR_DDEFAIL:
        return "The DDE transaction failed.";
    case SE_ERR_DDEBUSY:
        return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case SE_ERR_NOASSOC:
        return "There is no application associated\nwith the given filename extension.";
    case SE_ERR_DLLNOTFOUND:
        return "The specified dynamic-link library was not found.";
    default:
        return FormatString("Unknown Error (%d) occurred.", nCode);
    }
}

void CLinkStatic::ShowOpenError(int nCode)
{
    AfxMessageBox(("Unable to open hyperlink:\n\n" + GetOpenErrorText(nCode)).c_str(), MB_ICONEXCLAMATION);
}

/*
 * Measures the texts of a dialog's direct child controls and describes those that are too large
 * for their control. TextsThatDoNotFit walks the children, drops those that RoomBesideText does
 * not know, and turns each remaining text into its drawn form before Problem measures it. One
 * device context serves all controls, so Problem puts the old font back before it returns.
 */
#include "tests/support/TextFit.h"

#include "framework/Window.h"

#include <algorithm>
#include <sstream>

namespace gui
{
std::string WindowClass(HWND hWnd)
{
    char sz[64] = "";
    GetClassNameA(hWnd, sz, sizeof(sz));
    return sz;
}

std::string WindowText(HWND hWnd)
{
    char sz[512] = "";
    GetWindowTextA(hWnd, sz, sizeof(sz));
    return sz;
}

namespace
{
// The text as drawn: "&&" is one '&', a single '&' underlines the next letter and takes no room.
std::string Drawn(const std::string& text)
{
    std::string s;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Skips the '&' and takes the next character as it is, so "&&" leaves one: "&Cut && Paste"
        // becomes "Cut & Paste". A lone '&' at the end stays.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        s += text[i];
    }
    return s;
}

// Room a control of this kind needs beside its text, or -1 for a control that is not measured.
int RoomBesideText(HWND hControl)
{
    std::string cls = WindowClass(hControl);
    LONG lStyle = GetWindowLongA(hControl, GWL_STYLE);
    // The low style bits mean different things in each class, so nType counts only together with
    // the class name.
    UINT nType = cls == "Button" ? (lStyle & BS_TYPEMASK) : (lStyle & SS_TYPEMASK);
    if (cls == "Static" && (nType == SS_LEFT || nType == SS_RIGHT || nType == SS_CENTER))
        return 0;
    if (cls == "Button" && (nType == BS_PUSHBUTTON || nType == BS_DEFPUSHBUTTON))
        return 2 * GetSystemMetrics(SM_CXEDGE) + 4;
    if (cls == "Button" && (nType == BS_AUTOCHECKBOX || nType == BS_CHECKBOX))
        return GetSystemMetrics(SM_CXMENUCHECK) + 4;
    return -1;
}

// What is wrong with one control's text; empty when it fits. A label of several lines is measured in its own font, a
// single line in hOtherFont as well.
std::string Problem(HWND hControl, HDC hdc, HFONT hOtherFont, int nRoom, const std::string& drawn)
{
    HGDIOBJ hOld = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessageA(hControl, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics;
    GetTextMetricsA(hdc, &metrics);
    RECT client;
    GetClientRect(hControl, &client);
    std::ostringstream os;
    // A label at least two lines high in its own font is taken as one that wraps: with a tmHeight
    // of 13, from 26 pixels on.
    if (WindowClass(hControl) == "Static" && client.bottom >= 2 * metrics.tmHeight)
    {
        // DT_CALCRECT keeps the given width and extends the bottom; the right edge grows only when
        // a single word is wider than the label, hence both checks.
        RECT needed = {0, 0, client.right, 0};
        DrawTextOfCodePage(hdc, drawn, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        if (needed.bottom > client.bottom || needed.right > client.right)
            os << '"' << drawn << "\" needs " << needed.right << " x " << needed.bottom << " of " << client.right
               << " x " << client.bottom;
        SelectObject(hdc, hOld);
        return os.str();
    }
    SIZE extent = GetTextExtentOfCodePage(hdc, drawn);
    if (hOtherFont != nullptr)
    {
        SelectObject(hdc, hOtherFont);
        SIZE other = GetTextExtentOfCodePage(hdc, drawn);
        // Only the width takes the larger of the two fonts; the height stays that of the control's
        // own.
        extent.cx = std::max(extent.cx, other.cx);
    }
    SelectObject(hdc, hOld);
    // One pixel of excess height is allowed, none of width: with a room of 8, a button 75 wide
    // holds a text of 67 but not of 68.
    if (extent.cx + nRoom > client.right || extent.cy > client.bottom + 1)
        os << "control " << GetDlgCtrlID(hControl) << " \"" << drawn << "\" is " << client.right << " x "
           << client.bottom << " pixels for a text of " << extent.cx << " (+" << nRoom << ") x " << extent.cy;
    return os.str();
}
} // namespace

std::vector<std::string> TextsThatDoNotFit(HWND hDlg, HFONT hOtherFont, int* pnChecked)
{
    std::vector<std::string> problems;
    *pnChecked = 0;
    HDC hdc = GetDC(hDlg);
    for (HWND h = GetWindow(hDlg, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
    {
        std::string text = WindowText(h);
        int nRoom = RoomBesideText(h);
        if (text.empty() || nRoom < 0)
            continue;
        // The class is checked too, since the same bit has another meaning in a button's style.
        bool bNoPrefix = WindowClass(h) == "Static" && (GetWindowLongA(h, GWL_STYLE) & SS_NOPREFIX);
        std::string drawn = bNoPrefix ? text : Drawn(text);
        std::string problem = Problem(h, hdc, hOtherFont, nRoom, drawn);
        if (!problem.empty())
            problems.push_back(problem);
        ++*pnChecked;
    }
    ReleaseDC(hDlg, hdc);
    return problems;
}
} // namespace gui

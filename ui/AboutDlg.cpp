/*
 * Fills the About box and turns a file's version numbers into text. On opening, the title first
 * gets an enlarged heavy font and is then fitted to it, as the size depends on the font. A change
 * of DPI repeats both steps through a posted message. m_fontTitle holds the font the title shows,
 * and stays empty if none could be made.
 */
#include "ui/AboutDlg.h"

#include "engine/FileVersionInfo.h"
#include "framework/Dpi.h"
#include "framework/Strings.h"
#include "resource.h"

namespace
{
const UINT kWmRefitTitle = WM_APP + 1;
} // namespace

CAboutDlg::CAboutDlg(HWND hParent) : CDialog(IDD_ABOUT, hParent)
{
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_LINK, m_linkHome);
    DDX_Control(pDX, IDC_TITLE, m_staticTitle);
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    MakeTitleFont();
    FitTitleToText();

    char szPath[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    CFileVersionInfo info;
    // A return of 0 is a failure and MAX_PATH means the path was cut off. In both cases nothing is
    // read and the text shows info as it was constructed.
    if (n > 0 && n < MAX_PATH)
        info.Read(szPath);
    SetDlgItemTextA(m_hWnd, IDC_VERSION, FormatVersionText(info.m_fixedInfo).c_str());

    m_linkHome.SetLink(TRIVALEN_HOME_PAGE, LoadStdString(IDS_HOME_PAGE_TIP).c_str());
    return TRUE;
}

void CAboutDlg::MakeTitleFont()
{
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    LOGFONTA logFont;
    if (hFont != nullptr && GetObjectA(hFont, sizeof(logFont), &logFont) == sizeof(logFont))
    {
        logFont.lfWeight = FW_HEAVY;
        // Multiplying keeps the sign, which tells character height from cell height: -11 becomes
        // -1540 / 100 = -15.
        logFont.lfHeight = logFont.lfHeight * 140 / 100;
        // The title keeps the font it has until the new one exists.
        HFONT hTitle = CreateFontIndirectA(&logFont);
        if (hTitle != nullptr)
        {
            m_staticTitle.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hTitle), TRUE);
            m_fontTitle.Attach(hTitle);
        }
    }
}

BOOL CAboutDlg::OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // On another monitor's DPI the dialog makes itself a new font, not the title's: the title follows once the
    // dialog manager is done.
    if (uMsg == kWmDpiChanged)
        PostMessage(kWmRefitTitle);
    // The DPI message also goes on to the base class, which has its own work to do for it.
    if (uMsg != kWmRefitTitle)
        return CDialog::OnMessage(uMsg, wParam, lParam, pResult);
    MakeTitleFont();
    FitTitleToText();
    *pResult = 0;
    return TRUE;
}

void CAboutDlg::FitTitleToText()
{
    // Without the heavy font the title is fitted in the font it shows.
    HFONT hFont = m_fontTitle.m_hFont ? m_fontTitle.m_hFont
                                      : reinterpret_cast<HFONT>(m_staticTitle.SendMessage(WM_GETFONT));
    FitStaticToText(m_staticTitle, hFont, m_hWnd);
}

std::string FormatVersionText(const VS_FIXEDFILEINFO& info)
{
    // Each DWORD holds two numbers, the higher one first: 0x00010009 and 0x002F0001 give 1, 9, 47
    // and 1.
    std::string text = FormatString(LoadStdString(IDS_VERSION_FORMAT).c_str(), HIWORD(info.dwFileVersionMS),
                                    LOWORD(info.dwFileVersionMS), HIWORD(info.dwFileVersionLS),
                                    LOWORD(info.dwFileVersionLS));
    if (info.dwFileFlags & VS_FF_PRERELEASE)
        text += " [BETA]";
    return text;
}

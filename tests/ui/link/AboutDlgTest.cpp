// The About box: the version text of executables with chosen version resources, each run as a program of
// its own since the box reads the running program's file; trivalen.exe's own box opened from its main
// dialog; and the title's font and size in a box run by the test process itself.
#include "ui/AboutDlg.h"

#include "LinkGui.h"
#include "framework/Strings.h"
#include "resource.h"
#include "tests/support/DialogTestAccess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using linktest::CDialogThread;
using linktest::CProcess;
using linktest::FindDialog;

std::string AboutCaption()
{
    return ts::Ansi("关于 Trivalen...");
}

TEST(FormatVersionText, ShowsFileVersionAndPreReleaseMark)
{
    const struct
    {
        DWORD dwMS;
        DWORD dwLS;
        DWORD dwFlags;
        DWORD dwMask;
        const char* pszText;
    } cases[] = {
        {MAKELONG(5, 1), MAKELONG(0, 0), 0, 0x3F, "1.05 (build 0.0)"},
        {MAKELONG(12, 10), MAKELONG(4, 3), VS_FF_PRERELEASE, 0x3F, "10.12 (build 3.4) [BETA]"},
        {MAKELONG(3, 2), MAKELONG(7, 15), 0, 0x3F, "2.03 (build 15.7)"},
        {MAKELONG(9, 1), MAKELONG(1, 47), VS_FF_PRERELEASE, 0x3F, "1.09 (build 47.1) [BETA]"},
        {MAKELONG(100, 0), MAKELONG(0, 0), 0, 0x3F, "0.100 (build 0.0)"},
        {0xFFFFFFFF, 0xFFFFFFFF, 0, 0x3F, "65535.65535 (build 65535.65535)"},
        // The flag counts even where the mask declares it invalid; other flags do not count.
        {MAKELONG(0, 1), 0, VS_FF_PRERELEASE, 0, "1.00 (build 0.0) [BETA]"},
        {MAKELONG(0, 1), 0, VS_FF_DEBUG | VS_FF_PATCHED | VS_FF_PRIVATEBUILD | VS_FF_SPECIALBUILD, 0x3F,
         "1.00 (build 0.0)"},
        {0, 0, 0, 0, "0.00 (build 0.0)"},
    };
    for (const auto& c : cases)
    {
        VS_FIXEDFILEINFO info = {};
        info.dwFileVersionMS = c.dwMS;
        info.dwFileVersionLS = c.dwLS;
        info.dwFileFlags = c.dwFlags;
        info.dwFileFlagsMask = c.dwMask;
        EXPECT_EQ(FormatVersionText(info), c.pszText);
    }
}

// The version text of the About box that a program shows, after which the box is closed.
std::string ReadAboutVersion(const CProcess& program)
{
    HWND hAbout = FindDialog(program.Id(), AboutCaption());
    if (hAbout == nullptr)
        return "(no About box)";
    std::string text = linktest::DlgItemText(hAbout, IDC_VERSION);
    PostMessageA(hAbout, WM_COMMAND, IDOK, 0);
    return text;
}

TEST(AboutBox, ShowsTheVersionOfTheProgramsOwnFile)
{
    const struct
    {
        const char* pszFixture;
        const char* pszText;
    } cases[] = {
        {"about_1_5_0_0.exe", "1.05 (build 0.0)"},
        {"about_10_12_3_4_beta.exe", "10.12 (build 3.4) [BETA]"},
        {"about_beta_masked_out.exe", "3.00 (build 0.0) [BETA]"},
        {"about_no_version.exe", "0.00 (build 0.0)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszFixture);
        CProcess fixture(ts::Quote(ts::HelperPath(c.pszFixture)));
        ASSERT_TRUE(fixture.Started());
        EXPECT_EQ(ReadAboutVersion(fixture), c.pszText);
        ASSERT_TRUE(fixture.Wait());
        EXPECT_EQ(fixture.ExitCode(), 0u);
    }
}

TEST(AboutBox, OpensFromTheMainDialogWithTrivalensVersion)
{
    CProcess trivalen(ts::Quote(ts::TrivalenExe()));
    ASSERT_TRUE(trivalen.Started());
    HWND hMain = FindDialog(trivalen.Id(), "Trivalen", IDC_ABOUT);
    ASSERT_NE(hMain, nullptr);
    PostMessageA(hMain, WM_COMMAND, MAKEWPARAM(IDC_ABOUT, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hMain, IDC_ABOUT)));
    EXPECT_EQ(ReadAboutVersion(trivalen), "1.09 (build 47.1) [BETA]");
    // The box is modal: the main dialog takes commands again once it is gone.
    for (int i = 0; i < 500 && !IsWindowEnabled(hMain); ++i)
        Sleep(20);
    PostMessageA(hMain, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(trivalen.Wait());
}

TEST(AboutBox, HeavyTitleFitsItsTextAndLinkLeadsHome)
{
    CDialogThread<CAboutDlg> about;
    HWND hAbout = about.Window();
    ASSERT_NE(hAbout, nullptr);
    EXPECT_EQ(CWindow(hAbout).GetWindowText(), AboutCaption());
    HWND hTitle = GetDlgItem(hAbout, IDC_TITLE);

    const LOGFONTA dialogFont = linktest::WindowFont(hAbout);
    const LOGFONTA titleFont = linktest::WindowFont(hTitle);
    ASSERT_NE(dialogFont.lfHeight, 0);
    EXPECT_EQ(titleFont.lfWeight, FW_HEAVY);
    EXPECT_EQ(titleFont.lfHeight, dialogFont.lfHeight * 140 / 100);
    EXPECT_EQ(titleFont.lfUnderline, dialogFont.lfUnderline);
    EXPECT_STREQ(titleFont.lfFaceName, dialogFont.lfFaceName);

    // Left-aligned and not centred vertically: the template's corner stays and the size is the text's.
    RECT place = {21, 9, 0, 0};
    MapDialogRect(hAbout, &place);
    const RECT rect = linktest::ChildRect(hTitle);
    const SIZE text = linktest::TextExtent(hAbout, reinterpret_cast<HFONT>(SendMessageA(hTitle, WM_GETFONT, 0, 0)),
                                           CWindow(hTitle).GetWindowText());
    EXPECT_EQ(CWindow(hTitle).GetWindowText(), "Trivalen");
    EXPECT_EQ(rect.left, place.left);
    EXPECT_EQ(rect.top, place.top);
    EXPECT_EQ(rect.right - rect.left, text.cx);
    EXPECT_EQ(rect.bottom - rect.top, text.cy);

    std::string link;
    HWND hLink = nullptr;
    HWND hTip = nullptr;
    about.Call([&] {
        link = DialogTestAccess::HomeLink(about.Dialog()).m_strLink;
        hLink = static_cast<HWND>(DialogTestAccess::HomeLink(about.Dialog()));
        hTip = static_cast<HWND>(DialogTestAccess::HomeLink(about.Dialog()).m_tipCtrl);
    });
    EXPECT_EQ(hLink, GetDlgItem(hAbout, IDC_LINK));
    EXPECT_EQ(link, TRIVALEN_HOME_PAGE);
    EXPECT_EQ(linktest::ToolText(hTip, hLink), ts::Ansi("访问 Maruk 的主页"));
}
} // namespace

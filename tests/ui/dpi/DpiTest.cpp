// The main window and the About box on a screen of 144 pixels per inch, one and a half times the usual: what the
// program draws itself follows, and no text is cut. Run in a Wine prefix of its own that is set to 144 (at-dpi.sh).
#include "tests/ui/MainDlgFixture.h"

#include "resource.h"
#include "tests/ui/link/LinkGui.h"
#include "tests/support/TextFit.h"
#include "ui/AboutDlg.h"

#include <commctrl.h>

#include <algorithm>

using guitest::Text;

namespace
{
const int kDpi = 144;

int ScreenDpi()
{
    HDC hDC = GetDC(nullptr);
    int nDpi = GetDeviceCaps(hDC, LOGPIXELSY);
    ReleaseDC(nullptr, hDC);
    return nDpi;
}

// The height of the template's 9-point font at the screen's DPI, as the system makes dialog fonts.
int DialogFontPixels()
{
    return MulDiv(9, kDpi, 72);
}

struct DpiTest : guitest::MainDlgTest
{
    void SetUp() override
    {
        ASSERT_EQ(ScreenDpi(), kDpi) << "the prefix is not set to 144 pixels per inch";
        guitest::MainDlgTest::SetUp();
    }

    ts::TempFolder m_folder;
};

TEST_F(DpiTest, TheEmptyListsNoticeIsDrawnAtTheDpiAndWhole)
{
    StartDialog();
    ExpectNoMessageBox();
    Focus(Control(IDCANCEL));
    LOGFONTA listFont = linktest::WindowFont(m_hList);
    EXPECT_EQ(abs(listFont.lfHeight), DialogFontPixels());

    HWND hHeader = reinterpret_cast<HWND>(SendMessageA(m_hList, LVM_GETHEADER, 0, 0));
    RECT rcHeader = {};
    SendMessageA(hHeader, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rcHeader));
    gui::Capture list = gui::CaptureClient(m_hList);
    gui::Box notice = gui::Ink(list, rcHeader.bottom);
    ASSERT_GT(notice.nPixels, 0) << "no notice";

    // The same text on a bitmap of our own, in the list's face at the size it has at 96 pixels per inch, and whole.
    // Drawn through the W call: GDI's A calls read the bytes in the font's code page, which is not the program's
    // under the UTF-8 setting.
    std::wstring wide = ts::Wide(Text("没有文件被替换或删除。"));
    auto drawn = [&](int nHeight) {
        LOGFONTA logFont = listFont;
        logFont.lfHeight = nHeight;
        HFONT hFont = CreateFontIndirectA(&logFont);
        gui::Capture capture = gui::CaptureDrawing(list.nWidth, 200, [&](HDC hDC) {
            RECT rect = {0, 0, list.nWidth, 200};
            HBRUSH hBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
            FillRect(hDC, &rect, hBrush);
            DeleteObject(hBrush);
            SetTextColor(hDC, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(hDC, GetSysColor(COLOR_WINDOW));
            HGDIOBJ hOld = SelectObject(hDC, hFont);
            DrawTextW(hDC, wide.c_str(), -1, &rect, DT_CENTER | DT_WORDBREAK | DT_NOCLIP | DT_NOPREFIX);
            SelectObject(hDC, hOld);
        });
        DeleteObject(hFont);
        return gui::Ink(capture, 0);
    };
    gui::Box at96 = drawn(MulDiv(listFont.lfHeight, 96, kDpi)), whole = drawn(listFont.lfHeight);
    int nHeight = notice.nBottom - notice.nTop + 1, nHeight96 = at96.nBottom - at96.nTop + 1;
    EXPECT_GE(nHeight * 100, nHeight96 * 135) << nHeight << " pixels high, " << nHeight96 << " at 96 pixels per inch";
    EXPECT_EQ(notice.nPixels, whole.nPixels) << "the notice is cut";
    EXPECT_EQ(notice.nRight - notice.nLeft, whole.nRight - whole.nLeft);
    EXPECT_LT(notice.nBottom, list.nHeight - 1);
}

TEST_F(DpiTest, TheRowsPicturesAreScaledByWholePixelsAndTheRowsHoldThem)
{
    std::string path = m_folder / "a.txt";
    ts::WriteFile(path, "a");
    StartDialog();
    ExpectNoMessageBox();
    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::Add(dlg).AddEntry(path.c_str(), nullptr); });
    ASSERT_EQ(gui::ItemCount(m_hList), 1);

    HIMAGELIST hImages = reinterpret_cast<HIMAGELIST>(SendMessageA(m_hList, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(hImages, nullptr);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(hImages, &cx, &cy);
    EXPECT_EQ(cx, 24);
    EXPECT_EQ(cy, 24);
    EXPECT_EQ(ImageList_GetImageCount(hImages), 8);
    RECT row = {LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(m_hList, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    EXPECT_GE(row.bottom - row.top, 24);

    // The page picture of 16 pixels, drawn 24 wide: its ink reaches beyond 16, and in the picture's colours only,
    // which blending would not keep.
    gui::Capture page = gui::CaptureDrawing(24, 24, [&](HDC hDC) {
        RECT rect = {0, 0, 24, 24};
        HBRUSH hBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(hDC, &rect, hBrush);
        DeleteObject(hBrush);
        ImageList_Draw(hImages, 0, hDC, 0, 0, ILD_NORMAL);
    });
    gui::Box ink = gui::Ink(page, 0);
    EXPECT_GT(ink.nBottom - ink.nTop + 1, 16);
    EXPECT_EQ(std::count(page.pixels.begin(), page.pixels.end(), RGB(255, 0, 255)), 0) << "the transparent colour shows";
}

TEST_F(DpiTest, NoTextOfTheMainWindowIsCut)
{
    StartDialog();
    ExpectNoMessageBox();
    int nChecked = 0;
    EXPECT_EQ(gui::TextsThatDoNotFit(m_hDlg, nullptr, &nChecked), std::vector<std::string>());
    EXPECT_GT(nChecked, 5);
}

TEST(DpiAbout, TheTitleAndTheLinkAreMadeForTheDpiAndNoTextIsCut)
{
    ASSERT_EQ(ScreenDpi(), kDpi);
    linktest::CDialogThread<CAboutDlg> about;
    HWND hAbout = about.Window();
    ASSERT_NE(hAbout, nullptr);
    HWND hTitle = GetDlgItem(hAbout, IDC_TITLE), hLink = GetDlgItem(hAbout, IDC_LINK);
    EXPECT_EQ(abs(linktest::WindowFont(hAbout).lfHeight), DialogFontPixels());
    EXPECT_EQ(abs(linktest::WindowFont(hTitle).lfHeight), DialogFontPixels() * 140 / 100);
    EXPECT_EQ(abs(linktest::WindowFont(hLink).lfHeight), DialogFontPixels());
    EXPECT_TRUE(linktest::WindowFont(hLink).lfUnderline);
    for (HWND hLabel : {hTitle, hLink})
    {
        RECT rect = linktest::ChildRect(hLabel);
        SIZE text = linktest::TextExtent(hAbout, reinterpret_cast<HFONT>(SendMessageA(hLabel, WM_GETFONT, 0, 0)),
                                         CWindow(hLabel).GetWindowText());
        EXPECT_EQ(rect.right - rect.left, text.cx) << CWindow(hLabel).GetWindowText();
        EXPECT_EQ(rect.bottom - rect.top, text.cy) << CWindow(hLabel).GetWindowText();
    }
    int nChecked = 0;
    EXPECT_EQ(gui::TextsThatDoNotFit(hAbout, nullptr, &nChecked), std::vector<std::string>());
    EXPECT_GT(nChecked, 5);
}
} // namespace

// The link label on the real platform: the shell and the prefix's HKEY_CLASSES_ROOT for opening, a helper
// program run by the .htm fallback, the real message box, and a dialog of the test's own whose static texts
// the label binds to and whose messages drive it.
#include "framework/Resources.h"
#include "ui/LinkStatic.h"

#include "LinkGui.h"
#include "LinkTestDlg.h"
#include "framework/Strings.h"
#include "resource.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <memory>
#include <vector>

namespace
{
using linktest::CDialogThread;

// A scheme that nothing in the prefix handles, so the shell fails and the .htm fallback is taken.
const char kAddress[] = "nolinkscheme:trivalen/page";
// CHelperOutput puts its file's path into this environment variable. A process gets its
// environment when it is created, so the variable has to be set before the link is opened.
const char kHelperOutVariable[] = "TRIVALEN_LINK_HELPER_OUT";
// The key that the default value of .htm is made to name. CHtmAssociation deletes it with all its
// subkeys, so it must not be a type that anything else registers.
const char kFileType[] = "TrivalenLinkTest.Page";
const char kNoAssociationText[] = "There is no application associated\nwith the given filename extension.";

const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kPurple = RGB(128, 0, 128);
const COLORREF kRed = RGB(255, 0, 0);

// The path is quoted here because the tests compare the helper's recorded command line character
// by character, quotes included.
std::string HelperCommand()
{
    return ts::Quote(ts::HelperPath("link_helper.exe"));
}

// ShellExecute returns its result as an HINSTANCE: above 32 is success, 32 and below is an error
// code.
int ShellCode(const char* pszAddress)
{
    return static_cast<int>(
        reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", pszAddress, nullptr, nullptr, SW_HIDE)));
}

// What the helper wrote, once it can be read (the helper's rename holds the file open for a moment); empty
// if it never comes.
std::string WaitForFile(const std::string& path)
{
    // 1500 rounds of 20 ms give the helper at least 30 seconds. An empty file counts as not there
    // yet.
    for (int i = 0; i < 1500; ++i)
    {
        std::string data = ts::ReadFile(path);
        if (!data.empty())
            return data;
        Sleep(20);
    }
    return std::string();
}

// Polls for at least 10 seconds; the window may belong to another thread, which destroys it in its
// own time.
bool WaitForWindowGone(HWND hWnd)
{
    for (int i = 0; i < 500 && IsWindow(hWnd); ++i)
        Sleep(20);
    return !IsWindow(hWnd);
}

// Registers a file type for .htm in HKEY_CLASSES_ROOT and puts .htm back as it was afterwards.
class CHtmAssociation
{
public:
    // Only records the state; nothing changes until one of the methods below is called. The key
    // and its default value are noted separately because the destructor treats a key without a
    // value differently from no key at all.
    CHtmAssociation()
    {
        CRegKey key;
        m_bHadKey = key.Open(HKEY_CLASSES_ROOT, ".htm", KEY_QUERY_VALUE) == ERROR_SUCCESS;
        m_bHadValue = ts::ReadValue(HKEY_CLASSES_ROOT, ".htm", nullptr, m_value, &m_dwType);
    }

    ~CHtmAssociation()
    {
        SHDeleteKeyA(HKEY_CLASSES_ROOT, kFileType);
        // Three cases: a key that was not there goes entirely, a former default value is written
        // back with its own type, and a key that had no default value loses only the value, so
        // that its subkeys stay.
        if (!m_bHadKey)
            SHDeleteKeyA(HKEY_CLASSES_ROOT, ".htm");
        else if (m_bHadValue)
            ts::WriteValue(HKEY_CLASSES_ROOT, ".htm", nullptr, m_dwType, m_value);
        else
            ts::DeleteValue(HKEY_CLASSES_ROOT, ".htm", nullptr);
    }

    CHtmAssociation(const CHtmAssociation&) = delete;
    CHtmAssociation& operator=(const CHtmAssociation&) = delete;

    // Both values are overwritten on each call, so one object can serve a whole table of commands.
    void Register(const std::string& command)
    {
        SetDefault(".htm", kFileType);
        SetDefault(std::string(kFileType) + "\\shell\\open\\command", command);
    }

    void RegisterTypeWithoutCommand()
    {
        SetDefault(".htm", kFileType);
        // An earlier Register may have left a command under the type. If none ran there is nothing
        // to delete, and the result is not looked at.
        SHDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(kFileType) + "\\shell").c_str());
    }

    // Takes only the default value, which is the link from .htm to a file type; a key created by
    // this object stays until the destructor.
    void Remove() { ts::DeleteValue(HKEY_CLASSES_ROOT, ".htm", nullptr); }

private:
    static void SetDefault(const std::string& key, const std::string& value)
    {
        // REG_SZ data includes the terminating null, hence size() + 1: the 21 characters of
        // kFileType are written as 22 bytes.
        ts::WriteValue(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, std::string(value.c_str(), value.size() + 1));
    }

    bool m_bHadKey = false;
    bool m_bHadValue = false;
    std::string m_value;
    DWORD m_dwType = REG_SZ;
};

// The file where the helper leaves its command line, told to the helper through the environment it inherits.
class CHelperOutput
{
public:
    // m_path is built from m_folder, so m_folder must stay declared first; members are initialised
    // in the order of declaration.
    CHelperOutput() : m_path(m_folder / "command line.txt")
    {
        // The variable belongs to the whole test process, so two of these objects must not live at
        // the same time: the later one would redirect the helper, and the first to go would clear
        // the variable for both.
        SetEnvironmentVariableA(kHelperOutVariable, m_path.c_str());
    }
    ~CHelperOutput() { SetEnvironmentVariableA(kHelperOutVariable, nullptr); }

    const std::string& Path() const { return m_path; }
    // What the helper was started with since the last call.
    std::string Take()
    {
        std::string line = WaitForFile(m_path);
        // The file can be readable while the helper still holds it open, and deletion fails until
        // then, so it is retried. A file left behind would be returned by the next call as if it
        // were a new start.
        for (int i = 0; i < 500 && ts::Exists(m_path) && !DeleteFileA(m_path.c_str()); ++i)
            Sleep(20);
        return line;
    }

private:
    ts::TempFolder m_folder;
    std::string m_path;
};

class OpenLinkTest : public ::testing::Test
{
protected:
    CHtmAssociation m_association;
    CHelperOutput m_output;
};

TEST_F(OpenLinkTest, TheHtmCommandRunsWithTheAddressInPlaceOfItsPlaceholder)
{
    // A precondition: if the shell could open the address, OpenLink would have no reason to turn
    // to the .htm command, and the cases would show nothing about it.
    ASSERT_LE(ShellCode(kAddress), 32) << "something in the prefix handles " << kAddress;
    const std::string helper = HelperCommand();
    const struct
    {
        std::string command;
        // What is left of the command after the cut, then one blank, then the address without
        // quotes. The last command has no placeholder, so nothing is cut and the address is simply
        // appended.
        std::string expected;
    } cases[] = {
        // Cut at the placeholder's opening quote, so two blanks stand before the address.
        {helper + " \"%1\"", helper + "  " + kAddress},
        // Cut at the percent sign: what follows the placeholder goes too.
        {helper + " /url=%1 /new", helper + " /url= " + kAddress},
        {helper + " /open", helper + " /open " + kAddress},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        m_association.Register(c.command);
        // Success only means that the helper was started. It runs on its own, so Take has to wait
        // for its file, and emptying that file readies the next case.
        EXPECT_GT(CLinkStatic::OpenLink(kAddress, SW_HIDE), 32);
        EXPECT_EQ(m_output.Take(), c.expected);
    }
}

TEST_F(OpenLinkTest, WithoutAUsableHtmCommandItsFailureIsReported)
{
    // Taken first, because the two cases without a usable command must return this same code: the
    // shell's own failure, not one from the fallback. Only when a command exists but its program
    // cannot be started does the error of that start replace it, here ERROR_FILE_NOT_FOUND.
    const int nShellCode = ShellCode(kAddress);
    ASSERT_LE(nShellCode, 32);
    // A new folder, so missing.exe cannot exist in it.
    ts::TempFolder folder;
    const struct
    {
        const char* pszWhat;
        // Run just before the open it prepares. The cases share one association, so each starts
        // from the registry that the one before has left.
        std::function<void()> arrange;
        int nExpected;
    } cases[] = {
        {"no file type for .htm", [&] { m_association.Remove(); }, nShellCode},
        {"a file type without a command", [&] { m_association.RegisterTypeWithoutCommand(); }, nShellCode},
        {"a command naming a missing program",
         [&] { m_association.Register(ts::Quote(folder / "missing.exe") + " \"%1\""); }, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        c.arrange();
        EXPECT_EQ(CLinkStatic::OpenLink(kAddress, SW_HIDE), c.nExpected);
    }
    EXPECT_FALSE(ts::Exists(m_output.Path()));
}

TEST(OpenErrorText, EachShellCodeHasItsOwnText)
{
    const struct
    {
        // Codes without a text of their own get the general one with the number in signed decimal,
        // whether they lie between known codes (1), above them (33) or below zero (-7). The texts
        // are compared exactly, down to the trailing blank of code 26.
        int nCode;
        const char* pszText;
    } cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
        {31, kNoAssociationText},
        {32, "The specified dynamic-link library was not found."},
        {1, "Unknown Error (1) occurred."},
        {33, "Unknown Error (33) occurred."},
        {-7, "Unknown Error (-7) occurred."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLinkStatic::GetOpenErrorText(c.nCode), c.pszText) << c.nCode;
}

// Finds the icon by looking through the box's direct children for the static control that shows
// one; null if there is none.
HICON MessageBoxIcon(HWND hBox)
{
    for (HWND h = GetWindow(hBox, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
    {
        char szClass[16] = "";
        GetClassNameA(h, szClass, sizeof(szClass));
        // The type of a static is a number in the low bits of its style, not a set of flags, so it
        // is masked out and compared whole. Testing the bits of SS_ICON alone would also match
        // other types.
        if (lstrcmpiA(szClass, "Static") == 0 && (GetWindowLongA(h, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            return reinterpret_cast<HICON>(SendMessageA(h, STM_GETICON, 0, 0));
    }
    return nullptr;
}

TEST(ShowOpenError, WarnsUnderTheProgramsTitle)
{
    const struct
    {
        int nCode;
        const char* pszText;
    } cases[] = {
        {26, "A sharing violation occurred. "},
        {31, kNoAssociationText},
        {1234, "Unknown Error (1234) occurred."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nCode);
        // ShowOpenError returns only when its box is closed, so it needs a thread of its own while
        // this one finds the box and presses its button.
        ts::Thread shower([&] { CLinkStatic::ShowOpenError(c.nCode); });
        HWND hBox = ts::FindMessageBox(GetCurrentProcessId());
        // Not an ASSERT, which would leave the test before the join below while the thread still
        // uses c by reference.
        EXPECT_NE(hBox, nullptr);
        if (hBox != nullptr)
        {
            EXPECT_EQ(ts::GetMessageBoxText(hBox), std::string("Unable to open hyperlink:\n\n") + c.pszText);
            EXPECT_EQ(CWindow(hBox).GetWindowText(), "Trivalen");
            // System icons are shared, so loading the same one again gives the same handle and the
            // handles can be compared.
            EXPECT_EQ(MessageBoxIcon(hBox), LoadIconA(nullptr, IDI_EXCLAMATION));
            ts::PressButton(hBox, IDOK);
        }
        shower.join();
    }
}

// The test's dialog; labels are bound to its controls on its own thread, as a dialog's data exchange does.
class CLinkTestDlg : public CDialog
{
public:
    CLinkTestDlg() : CDialog(IDD_LINK_TEST) {}

    // pszLink is the label's address when it is bound.
    CLinkStatic* Bind(int nId, const char* pszLink)
    {
        // Each label is allocated separately, so the pointer handed out stays valid when the
        // vector grows. It ends with Destroy or with the dialog.
        m_labels.push_back(std::make_unique<CLinkStatic>());
        CLinkStatic* pLabel = m_labels.back().get();
        // Set before the window is bound because binding already uses it: a control without text
        // shows this address as soon as Bind returns.
        pLabel->m_strLink = pszLink;
        pLabel->SubclassWindow(GetDlgItem(nId));
        return pLabel;
    }

    // Must run on the dialog's thread, like Bind. The caller's pointer is dead afterwards.
    void Destroy(CLinkStatic* pLabel)
    {
        for (auto it = m_labels.begin(); it != m_labels.end(); ++it)
        {
            if (it->get() == pLabel)
            {
                m_labels.erase(it);
                // The erase has invalidated the iterator, so the loop must not go on.
                return;
            }
        }
    }

protected:
    // Ends every label on the dialog's own thread; pointers from Bind must not be used after this.
    void OnDestroy() override { m_labels.clear(); }

private:
    std::vector<std::unique_ptr<CLinkStatic>> m_labels;
};

// The state of a device context after the label was asked for its colours, together with the brush
// it returned.
struct Colours
{
    COLORREF crText;
    int nBkMode;
    HBRUSH hBrush;
};

// Gives each test a fresh dialog on a thread of its own. Labels are created, changed and read
// through Call, so that their code runs on the thread that owns their windows, while mouse input
// is posted.
class LinkLabelTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the bodies can use the window
    // without checking it.
    void SetUp() override { ASSERT_NE(m_dlg.Window(), nullptr); }

    HWND Item(int nId) const { return GetDlgItem(m_dlg.Window(), nId); }

    CLinkStatic* Bind(int nId, const char* pszLink = "")
    {
        CLinkStatic* pLabel = nullptr;
        // Call returns only after the lambda has run, so the local can be captured by reference
        // and read straight away. The other helpers rely on this too.
        m_dlg.Call([&] { pLabel = m_dlg.Dialog().Bind(nId, pszLink); });
        return pLabel;
    }

    void SetLink(CLinkStatic* pLabel, const char* pszLink, const char* pszTip)
    {
        m_dlg.Call([&] { pLabel->SetLink(pszLink, pszTip); });
    }

    std::string Link(CLinkStatic* pLabel)
    {
        std::string link;
        m_dlg.Call([&] { link = pLabel->m_strLink; });
        return link;
    }

    HWND TipWindow(CLinkStatic* pLabel)
    {
        HWND hTip = nullptr;
        m_dlg.Call([&] { hTip = static_cast<HWND>(pLabel->m_tipCtrl); });
        return hTip;
    }

    std::string TipText(CLinkStatic* pLabel) { return linktest::ToolText(TipWindow(pLabel), static_cast<HWND>(*pLabel)); }

    // The colours the label asks for, through the colour message its dialog reflects to it.
    Colours AskColours(HWND hLabel) const
    {
        // The context starts with a colour and a mode that no label is expected to choose. A label
        // that set nothing would return RGB(1, 2, 3) and OPAQUE and fail the comparison.
        HDC hDC = CreateCompatibleDC(nullptr);
        SetTextColor(hDC, RGB(1, 2, 3));
        SetBkMode(hDC, OPAQUE);
        HBRUSH hBrush = reinterpret_cast<HBRUSH>(SendMessageA(m_dlg.Window(), WM_CTLCOLORSTATIC,
                                                              reinterpret_cast<WPARAM>(hDC), reinterpret_cast<LPARAM>(hLabel)));
        // Read before the context is deleted; the brush is the message's result and not part of
        // the context.
        Colours colours = {GetTextColor(hDC), GetBkMode(hDC), hBrush};
        DeleteDC(hDC);
        return colours;
    }

    HWND Capture() const
    {
        // GetCapture only knows the capture of the calling thread, so the dialog's thread is asked
        // about instead.
        GUITHREADINFO info = {};
        info.cbSize = sizeof(info);
        GetGUIThreadInfo(GetWindowThreadProcessId(m_dlg.Window(), nullptr), &info);
        return info.hwndCapture;
    }

    void ExpectLook(HWND hLabel, COLORREF crText, bool bCaptured, const char* pszWhen)
    {
        SCOPED_TRACE(pszWhen);
        Colours colours = AskColours(hLabel);
        EXPECT_EQ(colours.crText, crText);
        EXPECT_EQ(colours.nBkMode, TRANSPARENT);
        EXPECT_EQ(colours.hBrush, GetStockObject(NULL_BRUSH));
        // Hover and capture go together: without the capture, the label would not be told of the
        // mouse moving outside it and could not end the hover.
        EXPECT_EQ(Capture(), bCaptured ? hLabel : nullptr);
    }

    // Mouse messages go through the dialog's message loop, as the system's would.
    void MoveMouse(HWND hLabel, int x, int y)
    {
        // The position is in the label's client coordinates and may be negative. The casts keep -2
        // as 0xFFFE in its own half of the parameter, to be read back as -2.
        PostMessageA(hLabel, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<short>(x), static_cast<short>(y)));
        // Posted messages are taken in order, so once Sync returns the move has been handled and
        // the look can be checked.
        m_dlg.Sync();
    }

    // Posted without a Sync: a failed open shows a modal box inside the click's handling, and a
    // sent message would block the test that has to close it. Callers first wait for the helper's
    // output or for the box.
    void Click(HWND hLabel) { PostMessageA(hLabel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1)); }

    CDialogThread<CLinkTestDlg> m_dlg;
};

TEST_F(LinkLabelTest, FitsEachAlignmentToItsText)
{
    enum Horizontal
    {
        kKeepLeft,
        kKeepCentre,
        kKeepRight
    };
    const struct
    {
        int nId;
        Horizontal horizontal;
        bool bCentreVertically;
    } cases[] = {
        {IDC_LEFT, kKeepLeft, false},
        {IDC_CENTRED, kKeepCentre, false},
        {IDC_RIGHT, kKeepRight, false},
        {IDC_CENTRED_IMAGE, kKeepLeft, true},
        {IDC_NARROW_CENTRED, kKeepCentre, false},
        {IDC_NARROW_RIGHT, kKeepRight, false},
        {IDC_CHINESE, kKeepLeft, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nId);
        HWND hLabel = Item(c.nId);
        // Has to be read before Bind, which resizes the control.
        const RECT before = linktest::ChildRect(hLabel);
        Bind(c.nId);
        const RECT after = linktest::ChildRect(hLabel);
        // Measured with the font the label has after binding, since that is the one its text is
        // drawn in.
        const SIZE text = linktest::TextExtent(
            hLabel, reinterpret_cast<HFONT>(SendMessageA(hLabel, WM_GETFONT, 0, 0)), CWindow(hLabel).GetWindowText());
        ASSERT_GT(text.cx, 0);
        // If the control already had the text's width, every alignment would give the same
        // rectangle and the case would prove nothing.
        ASSERT_NE(before.right - before.left, text.cx) << "the case does not move an edge";

        RECT expected = before;
        if (c.bCentreVertically)
        {
            // Both edges move by the same rounded half, so the middle stays where it was. Without
            // vertical centring the top stays and only the bottom moves.
            int d = (before.bottom - before.top - text.cy) / 2;
            expected.top += d;
            expected.bottom -= d;
        }
        else
        {
            expected.bottom = before.top + text.cy;
        }
        // For a control from 10 to 110 and a text 60 wide, d is 20 and the centred label runs from
        // 30 to 90. A text 130 wide makes d -15, and the label grows to run from -5 to 125. An odd
        // difference is truncated: a text 61 wide gives d = 19 and a label 62 wide.
        int d = (before.right - before.left - text.cx) / 2;
        switch (c.horizontal)
        {
        case kKeepLeft:
            expected.right = before.left + text.cx;
            break;
        case kKeepCentre:
            expected.left += d;
            expected.right -= d;
            break;
        case kKeepRight:
            expected.left = before.right - text.cx;
            break;
        }
        EXPECT_EQ(after.left, expected.left);
        EXPECT_EQ(after.top, expected.top);
        EXPECT_EQ(after.right, expected.right);
        EXPECT_EQ(after.bottom, expected.bottom);
    }
}

TEST_F(LinkLabelTest, TextAndAddressStandInForEachOther)
{
    HWND hNamed = Item(IDC_LEFT);
    // Bound without an address, so the label's text serves as both address and tip.
    CLinkStatic* pNamed = Bind(IDC_LEFT);
    EXPECT_EQ(Link(pNamed), "Maruk Feltin");
    EXPECT_EQ(TipText(pNamed), "Maruk Feltin");
    RECT tool = linktest::ToolRect(TipWindow(pNamed), hNamed);
    RECT client;
    GetClientRect(hNamed, &client);
    // The tip has to cover the label as it is after fitting, not the size from the template.
    EXPECT_TRUE(EqualRect(&tool, &client));

    // An address and a tip of their own replace both, while the visible text stays.
    SetLink(pNamed, TRIVALEN_HOME_PAGE, LoadStdString(IDS_HOME_PAGE_TIP).c_str());
    EXPECT_EQ(Link(pNamed), TRIVALEN_HOME_PAGE);
    EXPECT_EQ(TipText(pNamed), ts::Ansi("访问 Maruk 的主页"));
    EXPECT_EQ(CWindow(hNamed).GetWindowText(), "Maruk Feltin");

    // Without a tip, the new address takes its place; the tip set before does not linger.
    SetLink(pNamed, "http://other.example/", nullptr);
    EXPECT_EQ(Link(pNamed), "http://other.example/");
    EXPECT_EQ(TipText(pNamed), "http://other.example/");

    const char kPreset[] = "http://preset.example/";
    HWND hEmpty = Item(IDC_EMPTY);
    // The other direction: the control has no text, so the address becomes the text, and the label
    // is fitted to that.
    CLinkStatic* pEmpty = Bind(IDC_EMPTY, kPreset);
    EXPECT_EQ(CWindow(hEmpty).GetWindowText(), kPreset);
    EXPECT_EQ(Link(pEmpty), kPreset);
    EXPECT_EQ(TipText(pEmpty), kPreset);
    RECT rect = linktest::ChildRect(hEmpty);
    EXPECT_EQ(rect.right - rect.left,
              linktest::TextExtent(hEmpty, reinterpret_cast<HFONT>(SendMessageA(hEmpty, WM_GETFONT, 0, 0)), kPreset).cx);
}

TEST_F(LinkLabelTest, UnderlinesTheDialogFontAndAsksForClicks)
{
    HWND hLabel = Item(IDC_CENTRED);
    const LONG lStyle = GetWindowLongA(hLabel, GWL_STYLE);
    // The style must be missing at first, or the next check could not show that binding adds it. A
    // static without SS_NOTIFY lets mouse input through to the window beneath and would never see
    // a click.
    ASSERT_FALSE(lStyle & SS_NOTIFY);
    Bind(IDC_CENTRED);
    EXPECT_EQ(GetWindowLongA(hLabel, GWL_STYLE), lStyle | SS_NOTIFY);

    const LOGFONTA dialogFont = linktest::WindowFont(m_dlg.Window());
    const LOGFONTA labelFont = linktest::WindowFont(hLabel);
    // WindowFont returns zeros when it gets no font, and two such results would agree in every
    // field compared below.
    ASSERT_NE(dialogFont.lfHeight, 0);
    EXPECT_FALSE(dialogFont.lfUnderline);
    EXPECT_TRUE(labelFont.lfUnderline);
    EXPECT_EQ(labelFont.lfHeight, dialogFont.lfHeight);
    EXPECT_EQ(labelFont.lfWeight, dialogFont.lfWeight);
    EXPECT_EQ(labelFont.lfItalic, dialogFont.lfItalic);
    EXPECT_EQ(labelFont.lfCharSet, dialogFont.lfCharSet);
    EXPECT_STREQ(labelFont.lfFaceName, dialogFont.lfFaceName);
}

TEST_F(LinkLabelTest, ColoursFollowHoverAndVisitedStates)
{
    // This fixture has no association or helper output of its own, so the test brings them; .htm
    // is put back when it ends.
    CHtmAssociation association;
    CHelperOutput output;
    HWND hLabel = Item(IDC_LEFT);
    SetLink(Bind(IDC_LEFT), kAddress, nullptr);
    RECT client;
    GetClientRect(hLabel, &client);
    const POINT inside = {client.right / 2, client.bottom / 2};

    ExpectLook(hLabel, kBlue, false, "new");
    MoveMouse(hLabel, inside.x, inside.y);
    ExpectLook(hLabel, kRed, true, "mouse over it");
    // A second move inside must leave the state alone, not switch it back.
    MoveMouse(hLabel, inside.x + 1, inside.y);
    ExpectLook(hLabel, kRed, true, "mouse moving over it");
    // Two pixels left of the label. Nothing has been opened yet, so it returns to blue.
    MoveMouse(hLabel, -2, inside.y);
    ExpectLook(hLabel, kBlue, false, "mouse gone");

    association.Register(HelperCommand() + " \"%1\"");
    Click(hLabel);
    // The helper can write its file before the label has finished with the click, so Sync follows
    // before the colours are read.
    EXPECT_EQ(output.Take(), HelperCommand() + "  " + kAddress);
    ASSERT_TRUE(m_dlg.Sync());
    // The mouse was not over the label at the click, so the visited colour shows at once and
    // nothing is captured.
    ExpectLook(hLabel, kPurple, false, "opened");
    MoveMouse(hLabel, inside.x, inside.y);
    ExpectLook(hLabel, kRed, true, "mouse over the opened label");
    MoveMouse(hLabel, inside.x, client.bottom + 3);
    ExpectLook(hLabel, kPurple, false, "mouse gone from the opened label");

    MoveMouse(hLabel, inside.x, inside.y);
    // With the .htm link gone, the same click now fails with the code for a missing association.
    association.Remove();
    Click(hLabel);
    HWND hBox = ts::FindMessageBox(GetCurrentProcessId());
    ASSERT_NE(hBox, nullptr);
    EXPECT_EQ(ts::GetMessageBoxText(hBox), std::string("Unable to open hyperlink:\n\n") + kNoAssociationText);
    ts::PressButton(hBox, IDOK);
    // The label goes on handling the click after its box has closed, so the Sync that follows is
    // needed as well as this wait.
    ASSERT_TRUE(WaitForWindowGone(hBox));
    ASSERT_TRUE(m_dlg.Sync());
    // The failure takes back the visited state of the earlier successful open, and it ends the
    // hover.
    ExpectLook(hLabel, kBlue, false, "a failed open");
}

// Puts the fixture that carries cursor 106 in place of the system help program, and the original back.
class CHelpProgramWithCursor
{
public:
    // The folder holds the only copy of the original file, so it must outlive this object.
    explicit CHelpProgramWithCursor(const ts::TempFolder& folder) : m_saved(folder / "winhlp32.exe")
    {
        char szWindows[MAX_PATH];
        GetWindowsDirectoryA(szWindows, MAX_PATH);
        m_path = std::string(szWindows) + "\\winhlp32.exe";
        // Whether this copy succeeds decides if the destructor restores a file or deletes the one
        // put there.
        m_bHadFile = CopyFileA(m_path.c_str(), m_saved.c_str(), FALSE) != FALSE;
        m_bHadOverride = ts::ReadValue(HKEY_CURRENT_USER, kOverrides, kName, m_override, &m_dwOverrideType);
        // Wine loads its built-in help program whatever file lies there, unless told to take the file.
        ts::WriteValue(HKEY_CURRENT_USER, kOverrides, kName, REG_SZ, std::string("native", 7));
        m_bReady = Copy(ts::HelperPath("link_winhlp32.exe"), m_path);
    }

    ~CHelpProgramWithCursor()
    {
        if (m_bHadFile)
            Copy(m_saved, m_path);
        else
            DeleteFileA(m_path.c_str());
        if (m_bHadOverride)
            ts::WriteValue(HKEY_CURRENT_USER, kOverrides, kName, m_dwOverrideType, m_override);
        else
            ts::DeleteValue(HKEY_CURRENT_USER, kOverrides, kName);
    }

    CHelpProgramWithCursor(const CHelpProgramWithCursor&) = delete;
    CHelpProgramWithCursor& operator=(const CHelpProgramWithCursor&) = delete;

    bool Ready() const { return m_bReady; }

private:
    static constexpr const char* kOverrides = "Software\\Wine\\DllOverrides";
    static constexpr const char* kName = "winhlp32.exe";

    // Another program may have the file loaded for a moment.
    static bool Copy(const std::string& from, const std::string& to)
    {
        // Up to 250 tries 20 ms apart, about 5 seconds; an existing target is overwritten.
        for (int i = 0; i < 250; ++i)
        {
            if (CopyFileA(from.c_str(), to.c_str(), FALSE))
                return true;
            Sleep(20);
        }
        return false;
    }

    std::string m_saved;
    std::string m_path;
    bool m_bHadFile = false;
    bool m_bHadOverride = false;
    std::string m_override;
    DWORD m_dwOverrideType = REG_SZ;
    bool m_bReady = false;
};

TEST_F(LinkLabelTest, HandCursorIsACopyOfTheHelpProgramsCursor)
{
    const HCURSOR hBeam = LoadCursorA(nullptr, IDC_IBEAM);
    // What one binding and one WM_SETCURSOR did: the label's cursor and whether it owns it, the
    // message's result, and the cursor shown afterwards.
    struct Probe
    {
        CLinkStatic* pLabel;
        HCURSOR hOwn;
        BOOL bOwn;
        LRESULT lResult;
        HCURSOR hShown;
    };
    auto probe = [&](int nId) {
        Probe p = {};
        // All in one call because the current cursor belongs to a thread: SetCursor and GetCursor
        // must run where the label handles the message.
        m_dlg.Call([&] {
            p.pLabel = m_dlg.Dialog().Bind(nId, "");
            p.hOwn = p.pLabel->m_hHandCursor;
            p.bOwn = p.pLabel->m_bOwnCursor;
            // A known cursor to start from: if the label does not handle the message, this one is
            // still showing.
            SetCursor(hBeam);
            HWND hLabel = static_cast<HWND>(*p.pLabel);
            p.lResult = SendMessageA(hLabel, WM_SETCURSOR, reinterpret_cast<WPARAM>(hLabel), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            p.hShown = GetCursor();
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        });
        return p;
    };

    // Wine's own help program has no cursor 106.
    Probe plain = probe(IDC_LEFT);
    EXPECT_EQ(plain.hOwn, nullptr);
    // Without a hand the label reports the message as not handled and leaves the cursor alone.
    EXPECT_FALSE(plain.lResult);
    EXPECT_EQ(plain.hShown, hBeam);

    ts::TempFolder folder;
    // Declared outside the block so that the cursor is examined after the help program has been
    // put back. A handle that depended on the replaced file would not do.
    Probe hand;
    {
        CHelpProgramWithCursor help(folder);
        // Binding looks for the cursor, so the file must be in place before the label is created.
        ASSERT_TRUE(help.Ready());
        hand = probe(IDC_CENTRED);
    }
    ASSERT_NE(hand.hOwn, nullptr);
    EXPECT_TRUE(hand.bOwn);
    EXPECT_TRUE(hand.lResult);
    EXPECT_EQ(hand.hShown, hand.hOwn);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(hand.hOwn, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 5u);
    EXPECT_EQ(info.yHotspot, 0u);
    // GetIconInfo creates both bitmaps for the caller, who has to delete them.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);

    // The copy belongs to the label and goes with it.
    m_dlg.Call([&] { m_dlg.Dialog().Destroy(hand.pLabel); });
    // The call fails on a destroyed cursor, which shows that the label released its copy.
    EXPECT_FALSE(GetIconInfo(hand.hOwn, &info));
}
} // namespace

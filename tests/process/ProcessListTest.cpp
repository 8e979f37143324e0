// The process dialog's listing, caption, Refresh, End process button and empty-list notice, with real helper
// processes that have loaded a test DLL.
#include "tests/process/ProcessFixture.h"

#include "process/Psapi.h"
#include "resource.h"
#include "tests/support/SystemCallOverride.h"

#include <cctype>
#include <cstring>

using proctest::Loader;
using proctest::ProcessDlgTest;
using proctest::Row;
using proctest::Text;
using proctest::DifferentPixels;
using proctest::ExpectNotice;
using proctest::HiddenNotice;
using proctest::NoProcessNotice;
using proctest::NoticeRect;
using proctest::OtherWidth;
using proctest::RenderNotice;
using proctest::RunsUnderWow64;

namespace
{
// The system folder always holds psapi.dll; its absence is had by refusing to load it.
HMODULE WINAPI LoadNoLibrary(LPCSTR)
{
    // Fails as LoadLibrary itself would, with null and an error code, so the caller takes its
    // ordinary path for a missing module.
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// Flips ASCII letters and leaves every byte from 0x80 up as it is: "C:\Temp\a.dll" becomes
// "c:\tEMP\A.DLL".
std::string SwapAsciiCase(const std::string& path)
{
    std::string swapped = path;
    for (char& c : swapped)
    {
        // char may be signed, and isalpha, toupper and tolower are undefined for negative values
        // other than EOF, so the byte is widened as unsigned.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && isalpha(u))
            c = static_cast<char>(islower(u) ? toupper(u) : tolower(u));
    }
    return swapped;
}

} // namespace

// Opens the dialog once for each spelling of one path and compares whole rows, order included,
// with the system's own process order. The helpers run throughout, so only the spelling can change
// the result.
TEST_F(ProcessDlgTest, OneRowPerProcessThatLoadedThePathInTheSystemsOrderAlsoInOtherLetterCaseButNotInShortForm)
{
    ts::TempFolder folder;
    std::string dll = proctest::CopyModule(folder, "Process Module.dll");
    ts::MakeFolder(folder / "other");
    // The same file name in another folder: a listing that compared names without their folders
    // would show a fourth row.
    std::string sameName = proctest::CopyModule(folder, "other\\Process Module.dll");
    // Started in an order that their names do not sort into; one loads a file of the same name elsewhere.
    Loader stubborn("proc_stubborn.exe", dll);
    Loader nowindow("proc_nowindow.exe", dll);
    Loader elsewhere("proc_window.exe", sameName);
    Loader window("proc_window.exe", dll);
    ASSERT_TRUE(stubborn.IsReady() && nowindow.IsReady() && elsewhere.IsReady() && window.IsReady());
    // The helper that loaded the file elsewhere is left out here, so its row would make the
    // comparison fail.
    std::vector<Row> expected = proctest::RowsInSystemOrder({&stubborn, &nowindow, &window});

    char szShort[MAX_PATH] = "";
    ASSERT_NE(GetShortPathNameA(dll.c_str(), szShort, MAX_PATH), 0u);
    // A volume that keeps no short names gives the long path back; the third case would then be
    // the first one again with the opposite expectation.
    ASSERT_NE(_stricmp(szShort, dll.c_str()), 0) << "the short form is spelt like the long one";
    const struct
    {
        const char* pszWhat;
        std::string path;
        bool bFound;
    } cases[] = {
        {"as loaded", dll, true},
        {"other letter case", SwapAsciiCase(dll), true},
        {"short form", szShort, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.pszWhat) + ": " + c.path);
        Open(c.path);
        EXPECT_EQ(proctest::ReadRows(m_hList), c.bFound ? expected : std::vector<Row>());
        ExpectNoMessageBox();
        Close();
    }
}

TEST_F(ProcessDlgTest, EmptyListPaintsNoProcessFoundOrTheMissingLibraryBelowItsHeader)
{
    // Depends on the width of this build: under WOW64 a second line about 64-bit processes follows
    // the first.
    const std::string noProcess = NoProcessNotice();
    // The open files are still listed without it.
    const std::string noLibrary = Text("没有发现进程。\n必须的 psapi.dll 库丢失。");
    ts::TempFolder folder;
    std::string unused = proctest::CopyModule(folder, "unused.dll");
    std::string loaded = proctest::CopyModule(folder, "loaded.dll");
    // This file does have a user, so an empty list for it in the second block comes from the
    // refused library and not from a lack of processes.
    Loader loader("proc_nowindow.exe", loaded);
    ASSERT_TRUE(loader.IsReady());

    {
        SCOPED_TRACE("a file that no process has loaded");
        Open(unused);
        ASSERT_EQ(gui::ItemCount(m_hList), 0);
        ExpectNotice(m_hList, noProcess, noLibrary);
        Close();
    }
    {
        SCOPED_TRACE("psapi.dll cannot be loaded");
        // Has to be in place before Open, because the dialog already lists while it opens.
        ts::SystemCallOverride loadLibrary(&CSystemCalls::pfnLoadLibrary, LoadNoLibrary);
        Open(loaded);
        EXPECT_EQ(gui::ItemCount(m_hList), 0) << "listed without the library";
        ExpectNotice(m_hList, noLibrary, noProcess);
        // Refresh takes the listing path again and must end in the same notice, not in rows or a
        // message box.
        Press(IDC_REFRESH);
        EXPECT_EQ(gui::ItemCount(m_hList), 0) << "listed on Refresh without the library";
        ExpectNotice(m_hList, noLibrary, noProcess);
        EXPECT_FALSE(gui::IsEnabled(Control(IDC_END_PROCESS)));
        ExpectNoMessageBox();
        Close();
    }
}

TEST_F(ProcessDlgTest, CaptionShowsTheFileNameUnchangedEvenWithPercentSigns)
{
    ts::TempFolder folder;
    // Both names hold printf conversions: a caption built by using the name as a format would lose
    // or replace "%d", "%s" and "%n".
    for (const char* pszName : {"50%d.dll", "%s%n 100%.dll"})
    {
        SCOPED_TRACE(pszName);
        Open(proctest::CopyModule(folder, pszName));
        char szCaption[MAX_PATH] = "";
        GetWindowTextA(m_hDlg, szCaption, sizeof(szCaption));
        EXPECT_EQ(szCaption, Text("使用中的进程 ") + pszName);
        Close();
    }
}

TEST_F(ProcessDlgTest, RefreshListsAgainWhileTheFileExistsAndKeepsTheRowsOnceItIsDeleted)
{
    ts::TempFolder folder;
    std::string dll = proctest::CopyModule(folder, "refresh.dll");
    Loader first("proc_nowindow.exe", dll);
    Loader second("proc_window.exe", dll);
    ASSERT_TRUE(first.IsReady() && second.IsReady());
    Open(dll);
    ASSERT_EQ(proctest::ReadRows(m_hList), proctest::RowsInSystemOrder({&first, &second}));

    // End waits for the process to be gone, for up to 10 seconds, so the Refresh that follows does
    // not race with its exit.
    second.End();
    Press(IDC_REFRESH);
    std::vector<Row> remaining = {proctest::RowOf(first)};
    EXPECT_EQ(proctest::ReadRows(m_hList), remaining) << "Refresh did not list again";

    // Once no process has it loaded, the file can really be deleted; a listing now would leave no row.
    first.End();
    // Windows refuses to delete a DLL that is still mapped into a process, so this succeeds only
    // after both helpers have ended.
    ASSERT_TRUE(DeleteFileA(dll.c_str())) << GetLastError();
    Press(IDC_REFRESH);
    // The row now names a process that has ended; that it is still there shows that Refresh
    // skipped the listing for the missing file.
    EXPECT_EQ(proctest::ReadRows(m_hList), remaining);
    ExpectNoMessageBox();
    Close();
}

TEST_F(ProcessDlgTest, EndProcessIsEnabledOnlyWithASelectionAndHandsItsFocusToTheList)
{
    ts::TempFolder folder;
    std::string dll = proctest::CopyModule(folder, "button.dll");
    Loader first("proc_nowindow.exe", dll);
    Loader second("proc_nowindow.exe", dll);
    ASSERT_TRUE(first.IsReady() && second.IsReady());
    Open(dll);
    ASSERT_EQ(gui::ItemCount(m_hList), 2);
    HWND hEnd = Control(IDC_END_PROCESS);
    HWND hRefresh = Control(IDC_REFRESH);
    EXPECT_FALSE(gui::IsEnabled(hEnd)) << "enabled before anything was selected";

    // Sync lets the dialog's thread handle the selection change before the button is looked at.
    // The assertion inside leaves only this lambda, not the test.
    auto select = [&](std::initializer_list<int> items) {
        gui::SelectItems(m_hList, items);
        ASSERT_TRUE(Ui().Sync());
    };
    select({1});
    EXPECT_TRUE(gui::IsEnabled(hEnd));
    select({0, 1});
    EXPECT_TRUE(gui::IsEnabled(hEnd));

    // The focus is the active window's: another program's window that takes the foreground meanwhile takes it
    // away, so a try counts only when the dialog has stayed in the foreground. The focus afterwards, or null.
    auto deselectWithFocusOn = [&](HWND hControl) -> HWND {
        for (int nTry = 0; nTry < 5; ++nTry)
        {
            select({0});
            EXPECT_TRUE(gui::IsEnabled(hEnd));
            // Windows may refuse or delay a change of foreground, so the request is repeated until
            // the dialog is seen in front or the wait runs out.
            bool bForeground = gui::WaitFor([&] {
                if (GetForegroundWindow() == m_hDlg)
                    return true;
                SetForegroundWindow(m_hDlg);
                return false;
            });
            gui::FocusControl(m_hDlg, hControl);
            // Without the foreground or the focus on the wanted control, deselecting would prove
            // nothing, so the try is dropped and the next one selects row 0 afresh.
            if (!bForeground || !gui::WaitFor([&] { return gui::FocusOf(UiThreadId()) == hControl; }))
                continue;
            select({});
            HWND hFocus = gui::FocusOf(UiThreadId());
            // Checked after the focus was read: if another window has come to the front by now,
            // the value read may be due to that window and is thrown away.
            if (GetForegroundWindow() == m_hDlg)
                return hFocus;
        }
        ADD_FAILURE() << "the dialog did not keep the foreground";
        return nullptr;
    };
    // Losing the selection while the button has the focus gives the focus to the list; elsewhere it stays.
    EXPECT_EQ(deselectWithFocusOn(hEnd), m_hList);
    EXPECT_FALSE(gui::IsEnabled(hEnd));
    // Refresh stays enabled without a selection, so the focus has no reason to move.
    EXPECT_EQ(deselectWithFocusOn(hRefresh), hRefresh);
    EXPECT_FALSE(gui::IsEnabled(hEnd));
    Close();
}

TEST_F(ProcessDlgTest, TheSixtyFourBitProgramListsProcessesOfBothWidthsAndTheOtherSaysWhatItCannotSee)
{
    ts::TempFolder folder;
    std::string own = proctest::CopyModule(folder, "own width.dll");
    std::string other = folder / "other width.dll";
    // A process can load only DLLs of its own width, and CopyModule copies this build's DLL, so
    // the other build's is copied here directly.
    ASSERT_TRUE(CopyFileA(ts::HelperPath(OtherWidth("proc_module.dll")).c_str(), other.c_str(), FALSE));
    Loader ownLoader("proc_nowindow.exe", own);
    Loader otherLoader(OtherWidth("proc_window.exe"), other);
    ASSERT_TRUE(ownLoader.IsReady() && otherLoader.IsReady());
    Row otherRow = proctest::RowOf(otherLoader);
    // The loader was given a relative path such as "..\bin\proc_window.exe", and RowOf takes that
    // over as the name, while the list shows the bare file name.
    otherRow.name = "proc_window.exe";
    const bool b64 = sizeof(void*) == 8;
    // A 32-bit build must run on a 64-bit system here; on a purely 32-bit one the notice expected
    // below would not appear.
    ASSERT_EQ(RunsUnderWow64(), !b64) << "the prefix is not a 64-bit one";

    Open(own);
    EXPECT_EQ(proctest::ReadRows(m_hList), std::vector<Row>{proctest::RowOf(ownLoader)});
    // Rendering an empty text gives plain background, so zero differing pixels means that nothing
    // is painted from 10 pixels below the last row down.
    if (b64)
        EXPECT_EQ(DifferentPixels(gui::CaptureClient(m_hList), RenderNotice(m_hList, ""), NoticeRect(m_hList).top), 0)
            << "something is painted below the row";
    else
        ExpectNotice(m_hList, HiddenNotice(), NoProcessNotice());
    Close();

    Open(other);
    if (b64)
    {
        EXPECT_EQ(proctest::ReadRows(m_hList), std::vector<Row>{otherRow}) << "the 32-bit process is missing";
    }
    else
    {
        // The helper is running with the DLL loaded, yet a 32-bit program cannot see it; the
        // second line of the notice tells the user so.
        EXPECT_EQ(gui::ItemCount(m_hList), 0);
        ExpectNotice(m_hList, NoProcessNotice(), HiddenNotice());
    }
    ExpectNoMessageBox();
    Close();
}

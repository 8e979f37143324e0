// The add-files dialog's settings and the walk over the names that the open dialog returns, and the
// target browser's callback, which Wine's browser never calls.
#include "tests/ui/add/AddSupport.h"

#include "resource.h"
#include "ui/AddFileDialog.h"
#include "ui/MainDlg.h"
#include "tests/support/TestThread.h"

#include <mbctype.h>

#include <atomic>

using namespace addtest;
using guitest::Text;

namespace
{
std::vector<std::string> Walk(const CFileDialog& dlg)
{
    std::vector<std::string> paths;
    for (const char* pos = dlg.GetStartPosition(); pos != nullptr && paths.size() < 10;)
        paths.push_back(dlg.GetNextPathName(pos));
    return paths;
}

TEST(AddFileDialog, AsksForSeveralExistingFilesUnderItsTitleWithAnEmptyNameEveryTime)
{
    _setmbcp(_MB_CP_ANSI);
    Choosers choosers;
    choosers.Files("C:\\data", {"first.txt", "second.txt"});
    choosers.CancelFiles();
    {
        CAddFileDialog dlg;
        EXPECT_EQ(dlg.DoModal(), IDOK);
    }
    {
        // The name buffer is shared; the first run's names must not reach the second.
        CAddFileDialog dlg;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.GetStartPosition(), nullptr);
    }
    std::vector<OpenCall> calls = choosers.OpenCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (const OpenCall& call : calls)
    {
        EXPECT_EQ(call.dwFlags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST |
                                                   OFN_NONETWORKBUTTON | OFN_ENABLESIZING | OFN_EXPLORER |
                                                   OFN_ENABLEHOOK));
        EXPECT_EQ(call.title, Text("添加文件..."));
        EXPECT_EQ(call.filter, Text("全部文件 (*.*)") + '\0' + "*.*" + '\0' + '\0');
        EXPECT_EQ(call.nMaxFile, 20000u);
        EXPECT_TRUE(call.bNameEmpty);
    }
}

TEST(AddFileDialog, WalkYieldsOneFullPathPerChosenFile)
{
    _setmbcp(_MB_CP_ANSI);
    // A folder name ending in a double-byte character whose second byte is 0x5C, the backslash, under 936; a UTF-8
    // sequence under the program's code page.
    const std::string trailSlash = Text("C:\\乗");
    if (GetACP() == 936)
        ASSERT_EQ(trailSlash.back(), '\\');
    const struct
    {
        std::string buffer;
        std::vector<std::string> paths;
    } cases[] = {
        {ResultForm("C:\\data", {"one.txt"}), {"C:\\data\\one.txt"}},
        {ResultForm("C:\\data", {"a.txt", "b file.txt", "c.txt"}),
         {"C:\\data\\a.txt", "C:\\data\\b file.txt", "C:\\data\\c.txt"}},
        {ResultForm("C:\\data", {"z.txt", "a.txt"}), {"C:\\data\\z.txt", "C:\\data\\a.txt"}},
        {ResultForm("C:\\", {"root.txt"}), {"C:\\root.txt"}},
        {ResultForm("C:\\", {"a.txt", "b.txt"}), {"C:\\a.txt", "C:\\b.txt"}},
        {ResultForm(trailSlash, {"a.txt", "b.txt"}), {trailSlash + "\\a.txt", trailSlash + "\\b.txt"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.paths.front());
        Choosers choosers;
        choosers.FileBuffer(c.buffer);
        CAddFileDialog dlg;
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(Walk(dlg), c.paths);
    }
}

// The browser calls back on its own thread; a box shown there is answered from here.
TEST(BrowseCallback, OnlyAFailedValidationIsAnsweredWithMessage5AndKeepsTheBrowserOpen)
{
    const struct
    {
        UINT uMsg;
        int nResult;
        bool bMessage;
    } cases[] = {
        {BFFM_VALIDATEFAILEDA, 1, true},  {BFFM_INITIALIZED, 0, false}, {BFFM_SELCHANGED, 0, false},
        {BFFM_VALIDATEFAILEDW, 0, false}, {BFFM_IUNKNOWN, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uMsg);
        std::atomic<DWORD> dwThreadId{0};
        std::atomic<bool> bReturned{false};
        int nResult = -1;
        char szTyped[] = "no such folder";
        ts::Thread caller([&] {
            dwThreadId = GetCurrentThreadId();
            nResult = DialogTestAccess::BrowseCallback()(nullptr, c.uMsg, reinterpret_cast<LPARAM>(szTyped), 0);
            bReturned = true;
        });
        ASSERT_TRUE(gui::WaitFor([&] { return dwThreadId != 0; }));
        if (c.bMessage)
        {
            HWND hBox = gui::WaitForMessageBox(dwThreadId);
            ASSERT_NE(hBox, nullptr);
            gui::BoxInfo info = gui::ReadMessageBox(hBox);
            EXPECT_EQ(info.text, Text(kInvalidPath));
            EXPECT_EQ(info.hIcon, gui::SystemIcon(IDI_ERROR));
            EXPECT_FALSE(info.bYesNo);
            EXPECT_FALSE(bReturned);
            EXPECT_TRUE(gui::Answer(hBox, IDOK));
        }
        // A box that should not be there would hold the caller: it is closed, and the case fails.
        bool bSilent = true;
        gui::WaitFor([&] {
            for (HWND hBox : gui::MessageBoxes(dwThreadId))
            {
                bSilent = false;
                ts::PressButton(hBox, IDOK);
            }
            return bReturned.load();
        });
        EXPECT_TRUE(bSilent);
        caller.join();
        EXPECT_EQ(nResult, c.nResult);
    }
}
} // namespace

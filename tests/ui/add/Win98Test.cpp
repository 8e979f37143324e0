// Adding on the Windows 9x/Me line, where a file cannot be replaced from another drive: the replace command
// and the update dialog refuse such a folder with message 25, and a drop leaves such items out.
#include "tests/ui/add/AddSupport.h"

#include "engine/SystemInfo.h"
#include "resource.h"

#include <shellapi.h>
#include <shlwapi.h>

using namespace addtest;

namespace
{
// Everything the dialog meets at its start is laid out before AddTest::SetUp runs, and taken away
// only after AddTest::TearDown, so the order of calls in both methods matters.
class Win98AddTest : public AddTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(IsWindowsNT());
        // On this line the dialog loads its pending operations from WININIT.INI; a stale one would ask question 14.
        char szWindows[MAX_PATH];
        GetWindowsDirectoryA(szWindows, MAX_PATH);
        m_strIni = std::string(szWindows) + "\\wininit.ini";
        // Existence is kept apart from the content, so that TearDown can tell an empty file, which
        // it writes back, from a missing one, which it deletes again.
        m_bIniExisted = ts::Exists(m_strIni);
        m_strIniData = ts::ReadFile(m_strIni);
        DeleteFileA(m_strIni.c_str());

        ts::MakeFolder(m_folder / "src");
        ts::MakeFolder(m_folder / "dst");
        ts::MakeFolder(m_folder / "other");
        // Each file holds its own name as its content.
        for (const char* pszName : {"a.txt", "b.txt", "c.txt"})
            ts::WriteFile(m_folder / ("src\\" + std::string(pszName)), pszName);
        // The drive letter stands for a folder inside the same temporary folder, so another drive
        // is tested without a second disk.
        m_drive.reset(new MappedDrive('r', m_folder / "other"));
        ASSERT_TRUE(m_drive->IsMapped());
        AddTest::SetUp();
    }
    void TearDown() override
    {
        AddTest::TearDown();
        // The mapping goes before m_folder, which is removed only when the fixture itself is
        // destroyed.
        m_drive.reset();
        if (m_bIniExisted)
            ts::WriteFile(m_strIni, m_strIniData);
        else
            DeleteFileA(m_strIni.c_str());
    }
    std::string Src(const char* pszName) const { return m_folder / ("src\\" + std::string(pszName)); }
    std::string Dst(const char* pszName) const { return m_folder / ("dst\\" + std::string(pszName)); }

    ts::TempFolder m_folder;
    std::unique_ptr<MappedDrive> m_drive;
    std::string m_strIni;
    std::string m_strIniData;
    bool m_bIniExisted = false;
};

TEST_F(Win98AddTest, ReplaceIntoAFolderOnAnotherDriveIsRefusedAndTheFolderAskedAgain)
{
    m_choosers->Files(m_folder / "src", {"a.txt", "b.txt"});
    // The choosers answer in the order they are filled: the mapped drive first, which is refused,
    // then dst, which is taken.
    m_choosers->Folder(m_drive->Root());
    m_choosers->Folder(m_folder / "dst");
    Command(ID_ADD_REPLACE);
    ExpectMessage(kDifferentDrives9x, IDI_WARNING);
    ExpectIdle();
    // One call for the refused folder and one for the accepted; a single call would mean that the
    // command gave up after the message.
    EXPECT_EQ(m_choosers->BrowseCalls().size(), 2u);
    std::vector<EntryInfo> expected = {{Src("a.txt"), Dst("a.txt"), actionMove},
                                       {Src("b.txt"), Dst("b.txt"), actionMove}};
    EXPECT_EQ(Entries(), expected);
}

TEST_F(Win98AddTest, DropLeavesOutItemsOnAnotherDriveWithoutAWord)
{
    ts::WriteFile(m_drive->Root() + "far.txt", "far");
    m_choosers->Folder(m_folder / "dst");
    // The far file stands between two near ones, which shows that the items after it are still
    // taken.
    HDROP hDrop = MakeDrop({Src("a.txt"), m_drive->Root() + "far.txt", Src("c.txt")});
    PostMessageA(m_hDlg, WM_DROPFILES, reinterpret_cast<WPARAM>(hDrop), 0);
    ExpectIdle();
    EXPECT_TRUE(IsReleased(hDrop));
    std::vector<EntryInfo> expected = {{Src("a.txt"), Dst("a.txt"), actionMove},
                                       {Src("c.txt"), Dst("c.txt"), actionMove}};
    EXPECT_EQ(Entries(), expected);
}

TEST_F(Win98AddTest, UpdateDialogRefusesATargetOnAnotherDrive)
{
    // The entry starts with an empty target, so the target in the final list can only come from
    // the update dialog.
    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::Add(dlg).AddEntry(Src("a.txt").c_str(), ""); });
    gui::SelectItems(m_hList, {0});
    Command(ID_EDIT);
    HWND hUpdate = WaitForUpdateDlg(UiThreadId());
    ASSERT_NE(hUpdate, nullptr);
    SetText(GetDlgItem(hUpdate, IDC_TARGET), m_drive->Root());
    gui::Click(GetDlgItem(hUpdate, IDOK));
    ExpectMessage(kDifferentDrives9x, IDI_WARNING);
    ASSERT_TRUE(Ui().Sync());
    // Under load the focus can come back a moment after the box has gone.
    EXPECT_TRUE(gui::WaitFor([&] { return Focus() == GetDlgItem(hUpdate, IDC_TARGET); }))
        << "the focus is on " << Focus();

    // The refusal left the dialog open, so the same window takes the second target. Only a folder
    // is typed; the entry ends as dst\a.txt, with the source's name added.
    SetText(GetDlgItem(hUpdate, IDC_TARGET), m_folder / "dst");
    gui::Click(GetDlgItem(hUpdate, IDOK));
    ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hUpdate); }));
    ExpectIdle();
    std::vector<EntryInfo> expected = {{Src("a.txt"), Dst("a.txt"), actionMove}};
    EXPECT_EQ(Entries(), expected);
}

} // namespace

int main(int argc, char** argv)
{
    return ts::RunTestsOnWindows98(argc, argv);
}

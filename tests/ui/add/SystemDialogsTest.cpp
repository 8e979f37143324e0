// The add commands through the system's own open dialog and folder browser, driven by their messages.
#include "tests/ui/add/AddSupport.h"

#include "resource.h"

#include <commdlg.h>
#include <dlgs.h>

using namespace addtest;
using guitest::Text;

namespace
{
// Control ids in the open dialog. The name box is checked to be empty and then filled by id, and
// the read-only box must not be visible.
const int kFileNameBox = 0x47C;
const int kReadOnlyBox = 0x410;

// Control ids in the folder browser: the tree whose caret shows the selection, and the text that
// tells which folder is being asked for.
const int kBrowserTree = 0x3741;
const int kBrowserTitle = 0x3742;

std::string CaretText(HWND hTree)
{
    char szText[MAX_PATH] = "";
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(hTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    item.pszText = szText;
    item.cchTextMax = sizeof(szText);
    // Without a caret item the buffer stays empty, which matches no folder name, so the caller's
    // wait simply goes on.
    if (item.hItem != nullptr)
        SendMessageA(hTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return szText;
}

class SystemDialogsTest : public AddTest
{
protected:
    // Picks a folder in the browser that the UI thread shows now, and presses OK. The browser fills its tree
    // after it shows, so the selection is repeated until the tree's caret stands on the folder.
    void PickFolder(const std::string& path, const char* pszTitleUtf8)
    {
        HWND hBrowser = WaitForBrowser(UiThreadId());
        ASSERT_NE(hBrowser, nullptr) << "no folder browser";
        // The title tells apart browsers that follow each other, as when a folder is moved: first
        // the one for the source, then the one for the target.
        EXPECT_EQ(WindowText(GetDlgItem(hBrowser, kBrowserTitle)), Text(pszTitleUtf8));
        // The tree shows only the last part of a path. Without a backslash, npos plus 1 wraps to 0
        // and the whole text is the name.
        std::string name = path.substr(path.find_last_of('\\') + 1);
        HWND hTree = GetDlgItem(hBrowser, kBrowserTree);
        // Each selection expands the tree from the desktop down, which takes seconds on a busy machine.
        const DWORD kSelectMs = 60000;
        ASSERT_TRUE(gui::WaitFor(
            [&] {
                // TRUE says that lParam is a path string and not an item id list.
                SendMessageA(hBrowser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(path.c_str()));
                return CaretText(hTree) == name;
            },
            kSelectMs))
            << "the browser did not select " << path;
        gui::Click(GetDlgItem(hBrowser, IDOK));
        // The browser must be gone before returning, or the next PickFolder could find this same
        // window again.
        ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hBrowser); })) << "the browser stayed open";
    }
};

TEST_F(SystemDialogsTest, OpenDialogYieldsOneFileAndThenThreeFiles)
{
    ts::TempFolder folder;
    for (const char* pszName : {"a.txt", "b file.txt", "c.txt", "d.txt"})
        ts::WriteFile(folder / pszName, pszName);
    m_choosers->UseRealOpenDialog();
    // With no folder given, the open dialog starts in the process's current folder.
    struct CurrentFolder
    {
        char szSaved[MAX_PATH] = "";
        explicit CurrentFolder(const std::string& path)
        {
            GetCurrentDirectoryA(MAX_PATH, szSaved);
            SetCurrentDirectoryA(path.c_str());
        }
        // Restores the folder even when an assertion leaves the test early. Being declared after
        // the temporary folder, this object is destroyed before it, so the process has left the
        // folder by the time it is removed; Windows does not delete a process's current folder.
        ~CurrentFolder() { SetCurrentDirectoryA(szSaved); }
    } current(folder.Path());

    // One name goes in plain, several have to be quoted each, which also keeps the space in "b
    // file.txt" from splitting the name.
    for (const char* pszTyped : {"d.txt", "\"a.txt\" \"b file.txt\" \"c.txt\""})
    {
        SCOPED_TRACE(pszTyped);
        Command(ID_ADD_DELETE);
        HWND hOpen = WaitForOpenDialog(UiThreadId());
        ASSERT_NE(hOpen, nullptr) << "no open dialog";
        EXPECT_EQ(WindowText(GetDlgItem(hOpen, IDOK)), Text("添加(&A)"));
        EXPECT_EQ(WindowText(GetDlgItem(hOpen, kFileNameBox)), "");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(hOpen, kReadOnlyBox)));
        EXPECT_TRUE(GetWindowLongA(hOpen, GWL_STYLE) & WS_THICKFRAME);
        SendMessageA(hOpen, CDM_SETCONTROLTEXT, kFileNameBox, reinterpret_cast<LPARAM>(pszTyped));
        gui::Click(GetDlgItem(hOpen, IDOK));
        ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hOpen); })) << "the open dialog stayed";
        ExpectIdle();
    }

    // The second round adds to the first, so d.txt comes first and the three others follow in the
    // order typed.
    std::vector<EntryInfo> expected = {{folder / "d.txt", "", actionDelete},
                                       {folder / "a.txt", "", actionDelete},
                                       {folder / "b file.txt", "", actionDelete},
                                       {folder / "c.txt", "", actionDelete}};
    EXPECT_EQ(Entries(), expected);
    EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));
}

TEST_F(SystemDialogsTest, TargetFolderPickedInTheBrowser)
{
    ts::TempFolder folder;
    ts::MakeFolder(folder / "src");
    ts::MakeFolder(folder / "dst");
    ts::WriteFile(folder / "src\\a.txt", "a");
    ts::WriteFile(folder / "src\\b.txt", "b");
    // Only b.txt exists in the target folder, so the one command must yield a move for a.txt and a
    // replace for b.txt.
    ts::WriteFile(folder / "dst\\b.txt", "old b");
    m_choosers->UseRealBrowser();
    // The file names come from the prepared answer; only the folder browser is the system's own
    // here.
    m_choosers->Files(folder / "src", {"a.txt", "b.txt"});

    Command(ID_ADD_REPLACE);
    PickFolder(folder / "dst", kChooseTarget);
    ExpectIdle();

    std::vector<EntryInfo> expected = {{folder / "src\\a.txt", folder / "dst\\a.txt", actionMove},
                                       {folder / "src\\b.txt", folder / "dst\\b.txt", actionReplace}};
    EXPECT_EQ(Entries(), expected);
}

TEST_F(SystemDialogsTest, FolderToDeleteAndFolderToMovePickedInTheBrowser)
{
    ts::TempFolder folder;
    ts::MakeFolder(folder / "gone");
    ts::MakeFolder(folder / "from");
    m_choosers->UseRealBrowser();

    Command(ID_ADD_FOLDER_DELETE);
    PickFolder(folder / "gone", kChooseFolderToDelete);
    ExpectIdle();

    Command(ID_ADD_FOLDER_MOVE);
    PickFolder(folder / "from", kChooseFolderToMove);
    // The same command opens a second browser for the target once the source has been picked.
    PickFolder(folder.Path(), kChooseTarget);
    ExpectIdle();

    // The move's target is the picked folder as it stands; the source folder's name is not
    // appended, unlike the file names in the test before.
    std::vector<EntryInfo> expected = {{folder / "gone", "", actionDelete},
                                       {folder / "from", folder.Path(), actionMove}};
    EXPECT_EQ(Entries(), expected);
}

TEST_F(SystemDialogsTest, UpdateDialogBrowsesForTheTargetFolder)
{
    ts::TempFolder folder;
    ts::MakeFolder(folder / "dst");
    ts::WriteFile(folder / "a.txt", "a");
    // Added without a target, so the row starts as a delete and opens the update dialog.
    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::Add(dlg).AddEntry((folder / "a.txt").c_str(), ""); });
    m_choosers->UseRealBrowser();

    gui::SelectItems(m_hList, {0});
    Command(ID_EDIT);
    HWND hUpdate = WaitForUpdateDlg(UiThreadId());
    ASSERT_NE(hUpdate, nullptr);
    gui::Click(GetDlgItem(hUpdate, IDC_BROWSE));
    PickFolder(folder / "dst", kChooseTarget);
    // Browsing puts just the folder into the box. The file name is added at OK, which gives
    // dst\a.txt and turns the delete into a move.
    EXPECT_EQ(WindowText(GetDlgItem(hUpdate, IDC_TARGET)), folder / "dst");

    gui::Click(GetDlgItem(hUpdate, IDOK));
    ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hUpdate); }));
    ExpectIdle();
    std::vector<EntryInfo> expected = {{folder / "a.txt", folder / "dst\\a.txt", actionMove}};
    EXPECT_EQ(Entries(), expected);
}
} // namespace

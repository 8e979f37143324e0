// The five add commands and dropping, with the choosers answering at their seams.
#include "tests/ui/add/AddSupport.h"

#include "framework/LongPath.h"

#include "resource.h"

#include <shellapi.h>

using namespace addtest;
using guitest::Text;

namespace
{
// BIF_VALIDATE works only together with the edit box: a typed name that is not valid is reported
// to the browser's callback, so a test of these flags has to look at the callback as well.
const UINT kTargetFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;

// Wine removes no link that leads to a folder with files, so the tests remove theirs from the Linux side.
class AddCommandsTest : public AddTest
{
protected:
    // Called by the tests that want it, not by SetUp, since several build trees of their own. dst
    // stays empty, so a file sent there becomes a move unless the test first writes one of the
    // same name.
    void SetUpFolders()
    {
        ts::MakeFolder(m_folder / "src");
        ts::MakeFolder(m_folder / "dst");
        for (const char* pszName : {"a.txt", "b.txt", "c.txt"})
            ts::WriteFile(Src(pszName), pszName);
    }
    // Full path with backslashes, spelled as the entries hold it, because entries are compared as
    // plain strings.
    std::string Src(const std::string& name) const { return m_folder / ("src\\" + name); }
    std::string Dst(const std::string& name) const { return m_folder / ("dst\\" + name); }

    // Posted, not sent: a send would hold the test thread until the drop was handled, and a
    // message box opened on the way would have nobody to answer it. The folder answer must be
    // queued before the call.
    void Drop(const std::vector<std::string>& paths)
    {
        m_hDrop = MakeDrop(paths);
        ASSERT_NE(m_hDrop, nullptr);
        PostMessageA(m_hDlg, WM_DROPFILES, reinterpret_cast<WPARAM>(m_hDrop), 0);
    }
    // The handle says something only once the UI thread has finished with the drop, hence the wait
    // for idle first. A failed wait ends the helper before the handle is looked at.
    void ExpectDropReleased()
    {
        ASSERT_TRUE(UiIdle());
        EXPECT_TRUE(IsReleased(m_hDrop)) << "DragFinish was not called";
    }
    // The order counts: Sync lets the posted work run, and only then can a message box that it
    // opened be seen.
    bool UiIdle() { return Ui().Sync() && gui::MessageBoxes(UiThreadId()).empty(); }

    // Used for replace and drop, which share this browser. With no root given it starts from the
    // desktop, and with no display name buffer the program has only the returned item to go by.
    void ExpectTargetBrowser(const BrowseCall& call)
    {
        EXPECT_EQ(call.title, Text(kChooseTarget));
        EXPECT_EQ(call.nFlags, kTargetFlags);
        EXPECT_EQ(call.pfnCallback, DialogTestAccess::BrowseCallback());
        EXPECT_EQ(call.hOwner, m_hDlg);
        EXPECT_FALSE(call.bRoot);
        EXPECT_FALSE(call.bDisplayName);
        EXPECT_EQ(call.lParam, 0);
    }

    ts::TempFolder m_folder;
    // The last handle posted by Drop. The dialog has to release it, so the fixture only asks about
    // it and does not free it.
    HDROP m_hDrop = nullptr;
};

// The action follows from what lies at the target: dst\b.txt exists, so that pair is a replace,
// while dst\a.txt does not, so its pair is a move.
TEST_F(AddCommandsTest, ReplaceTargetsEveryFileInTheChosenFolderOnce)
{
    SetUpFolders();
    ts::WriteFile(Dst("b.txt"), "old b");
    EXPECT_FALSE(gui::IsEnabled(Control(IDOK)));
    for (int nRun = 0; nRun < 2; ++nRun)
    {
        // Both answers are queued before the command is posted, since the UI thread may ask for
        // them at once.
        m_choosers->Files(m_folder / "src", {"a.txt", "b.txt"});
        m_choosers->Folder(m_folder / "dst");
        Command(ID_ADD_REPLACE);
        ExpectIdle();
    }

    // The second run found both pairs in the list and said nothing.
    std::vector<EntryInfo> expected = {{Src("a.txt"), Dst("a.txt"), actionMove},
                                       {Src("b.txt"), Dst("b.txt"), actionReplace}};
    EXPECT_EQ(Entries(), expected);
    EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));
    std::vector<OpenCall> opens = m_choosers->OpenCalls();
    // One call per run for either chooser shows that the second run also asked for files and
    // folder, and was not cut short before it met the duplicates.
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].hOwner, m_hDlg);
    std::vector<BrowseCall> browses = m_choosers->BrowseCalls();
    ASSERT_EQ(browses.size(), 2u);
    ExpectTargetBrowser(browses[0]);
}

// The files are given out of alphabetical order, so a list that sorted them would fail here.
TEST_F(AddCommandsTest, DeleteAddsOneRowPerFileInTheOrderChosen)
{
    SetUpFolders();
    m_choosers->Files(m_folder / "src", {"c.txt", "a.txt", "b.txt"});
    Command(ID_ADD_DELETE);
    ExpectIdle();

    std::vector<EntryInfo> expected = {
        {Src("c.txt"), "", actionDelete}, {Src("a.txt"), "", actionDelete}, {Src("b.txt"), "", actionDelete}};
    EXPECT_EQ(Entries(), expected);
    // The row shows the bare file name where the entry holds the full path, and the empty target
    // of a delete appears as a text of its own.
    std::vector<gui::Row> rows = gui::ReadRows(m_hList);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].source, "c.txt");
    EXPECT_EQ(rows[0].target, Text(kNoTarget));
    // A delete needs no target, so asking for a folder would be wrong here.
    EXPECT_TRUE(m_choosers->BrowseCalls().empty());
}

// A delete already in the list blocks a later replace, rename or delete of the same source,
// leaving 1 row. The reverse does not hold: a replace differs from a delete in its target, so the
// delete is added and makes 2.
TEST_F(AddCommandsTest, DuplicatesAreSkippedSilentlyAndADeleteMatchesAnyRequestOnItsSource)
{
    SetUpFolders();
    const struct
    {
        const char* pszName;
        bool bDeleteFirst;  // else a replace into dst is in the list first
        UINT nCommand;
        size_t nRowsAfter;
    } cases[] = {
        {"delete, then replace", true, ID_ADD_REPLACE, 1},
        {"delete, then rename", true, ID_ADD_RENAME, 1},
        {"delete, then delete", true, ID_ADD_DELETE, 1},
        {"replace, then delete", false, ID_ADD_DELETE, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // A new dialog per case starts with an empty list; otherwise the entry of the case before
        // would count among the rows.
        StartDialog();
        // An empty target is how an entry says delete.
        std::string target = c.bDeleteFirst ? "" : Dst("a.txt");
        OnDialog([&](CMainDlg& dlg) { DialogTestAccess::Add(dlg).AddEntry(Src("a.txt").c_str(), target.c_str()); });
        m_choosers->Files(m_folder / "src", {"a.txt"});
        m_choosers->Folder(m_folder / "dst");
        Command(c.nCommand);
        // No rename dialog, no message: the command simply ends.
        ExpectIdle();
        std::vector<EntryInfo> entries = Entries();
        ASSERT_EQ(entries.size(), c.nRowsAfter);
        if (c.nRowsAfter == 2)
        {
            // The earlier replace keeps the first row; the delete goes behind it and does not take
            // its place.
            EXPECT_EQ(entries[1], (EntryInfo{Src("a.txt"), "", actionDelete}));
        }
        // Drops a folder answer that the command did not ask for, which the next case would
        // otherwise take as its own.
        m_choosers->Clear();
    }
}

// Both commands share one run of browser calls, as nothing is cleared between them. Calls 1 and 2
// are the source folder, which brings the warning, and the cancel; calls 3 and 4 are the cancel
// answered with No and the folder dst.
TEST_F(AddCommandsTest, SameFolderForReplaceWarnsAndShowsTheBrowserAgain)
{
    SetUpFolders();
    // Cancelled after the warning, and Yes to question 15: nothing at all.
    m_choosers->Files(m_folder / "src", {"a.txt", "b.txt"});
    m_choosers->Folder(m_folder / "src");
    m_choosers->CancelBrowser();
    Command(ID_ADD_REPLACE);
    // One warning for two files: the folder is turned down as a whole before anything is added.
    ExpectMessage(kSameSourceTarget, IDI_WARNING);
    ExpectQuestion(kIgnoreFiles, IDYES);
    ExpectIdle();
    EXPECT_EQ(m_choosers->BrowseCalls().size(), 2u);
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(gui::IsEnabled(Control(IDOK)));

    // No to question 15 shows the browser again.
    m_choosers->Files(m_folder / "src", {"a.txt"});
    m_choosers->CancelBrowser();
    m_choosers->Folder(m_folder / "dst");
    Command(ID_ADD_REPLACE);
    ExpectQuestion(kIgnoreFiles, IDNO);
    ExpectIdle();
    std::vector<BrowseCall> calls = m_choosers->BrowseCalls();
    // Two calls from the first command and two from this one, so the browser shown again after No
    // is calls[3]. It must be set up just like the first.
    ASSERT_EQ(calls.size(), 4u);
    ExpectTargetBrowser(calls[3]);
    std::vector<EntryInfo> expected = {{Src("a.txt"), Dst("a.txt"), actionMove}};
    EXPECT_EQ(Entries(), expected);
}

// A name such as lib.old could pass for a file with an extension. The entries keep the chosen path
// itself as target, not lib.old\a.txt, and as it exists the action is a replace. One shared target
// does not make duplicates, because the sources differ.
TEST_F(AddCommandsTest, ChosenFolderWithAnExtensionIsTheTargetOfEveryItem)
{
    SetUpFolders();
    ts::MakeFolder(Dst("lib.old"));
    m_choosers->Files(m_folder / "src", {"a.txt", "b.txt"});
    m_choosers->Folder(Dst("lib.old"));
    Command(ID_ADD_REPLACE);
    ExpectIdle();
    // The first answer was used up by the replace, so the drop needs its own.
    m_choosers->Folder(Dst("lib.old"));
    Drop({Src("c.txt")});
    ExpectIdle();

    std::vector<EntryInfo> expected = {{Src("a.txt"), Dst("lib.old"), actionReplace},
                                       {Src("b.txt"), Dst("lib.old"), actionReplace},
                                       {Src("c.txt"), Dst("lib.old"), actionReplace}};
    EXPECT_EQ(Entries(), expected);
}

TEST_F(AddCommandsTest, CancelledChoosersEndTheCommandWithoutAWord)
{
    SetUpFolders();
    // These three commands ask for files first, and a cancelled open dialog must end them before a
    // folder browser appears.
    for (UINT nCommand : {ID_ADD_REPLACE, ID_ADD_DELETE, ID_ADD_RENAME})
    {
        m_choosers->CancelFiles();
        Command(nCommand);
        ExpectIdle();
    }
    EXPECT_EQ(m_choosers->OpenCalls().size(), 3u);
    EXPECT_TRUE(m_choosers->BrowseCalls().empty());

    // Unlike the replace command, a folder command has no chosen files to lose, so cancelling its
    // browser brings no question; ExpectIdle would find the box.
    m_choosers->CancelBrowser();
    Command(ID_ADD_FOLDER_DELETE);
    ExpectIdle();
    m_choosers->CancelBrowser();
    Command(ID_ADD_FOLDER_MOVE);
    ExpectIdle();
    // One call from the folder delete and one from the move. A move that asked for a target after
    // the cancelled source would make it 3.
    EXPECT_EQ(m_choosers->BrowseCalls().size(), 2u) << "the folder move went on after its first browser";
    m_choosers->Folder(m_folder / "src");
    m_choosers->CancelBrowser();
    Command(ID_ADD_FOLDER_MOVE);
    ExpectIdle();
    // Two more calls: the source was chosen this time, and the target was cancelled.
    EXPECT_EQ(m_choosers->BrowseCalls().size(), 4u);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(AddCommandsTest, BrowserItemWithoutAPathIsAnInternalError)
{
    SetUpFolders();
    const struct
    {
        const char* pszName;
        UINT nCommand;  // 0 for a drop
        // Good answers put ahead of the bad one, to steer it to a later browser: with 1, the
        // folder move gets its source and meets the item without a path as its target.
        int nFoldersFirst;
    } cases[] = {
        {"replace", ID_ADD_REPLACE, 0},
        {"folder delete", ID_ADD_FOLDER_DELETE, 0},
        {"folder move, source", ID_ADD_FOLDER_MOVE, 0},
        {"folder move, target", ID_ADD_FOLDER_MOVE, 1},
        {"drop", 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // Queued in all cases, though the folder commands and the drop ask for no files; Clear at
        // the end of the round removes what is left.
        m_choosers->Files(m_folder / "src", {"a.txt"});
        for (int i = 0; i < c.nFoldersFirst; ++i)
            m_choosers->Folder(m_folder / "src");
        m_choosers->FolderWithoutPath();
        if (c.nCommand != 0)
            Command(c.nCommand);
        else
            Drop({Src("a.txt")});
        ExpectMessage(kInternalError, IDI_ERROR);
        ExpectIdle();
        // The handle must be released on the error path too, not only when entries were added.
        if (c.nCommand == 0)
            ExpectDropReleased();
        EXPECT_TRUE(Entries().empty());
        m_choosers->Clear();
    }
}

// The dialogs come one after the other, so the test answers each before the next can open. Cancel
// ends the rest of the batch but keeps what was confirmed before it.
TEST_F(AddCommandsTest, RenameOfThreeFilesStopsAtTheFirstCancelledDialog)
{
    SetUpFolders();
    m_choosers->Files(m_folder / "src", {"a.txt", "b.txt", "c.txt"});
    Command(ID_ADD_RENAME);

    HWND hRename = WaitForRenameDlg(UiThreadId());
    ASSERT_NE(hRename, nullptr);
    EXPECT_EQ(WindowText(GetDlgItem(hRename, IDC_SOURCE)), "a.txt");
    EXPECT_EQ(WindowText(GetDlgItem(hRename, IDC_TARGET_NAME)), Text("复制 a.txt"));
    gui::Click(GetDlgItem(hRename, IDOK));
    // Wait until this window is gone: the next search goes by controls alone and could find the
    // old dialog again.
    ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hRename); }));

    hRename = WaitForRenameDlg(UiThreadId());
    ASSERT_NE(hRename, nullptr);
    EXPECT_EQ(WindowText(GetDlgItem(hRename, IDC_SOURCE)), "b.txt");
    gui::Click(GetDlgItem(hRename, IDCANCEL));
    ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hRename); }));
    // c.txt is never offered.
    ExpectIdle();

    // The new name stays in the source's own folder. The dialog edits only the name, and the entry
    // gets the full path.
    std::vector<EntryInfo> expected = {{Src("a.txt"), m_folder / Text("src\\复制 a.txt"), actionRename}};
    EXPECT_EQ(Entries(), expected);
    EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));
}

TEST_F(AddCommandsTest, RenameWhoseProposedNameExistsAsksForTheWholeTarget)
{
    SetUpFolders();
    // Exactly the name that the command will propose for a.txt, so the proposal collides with an
    // existing file.
    std::string copy = Src(Text("复制 a.txt"));
    ts::WriteFile(copy, "copy");
    m_choosers->Files(m_folder / "src", {"a.txt"});
    Command(ID_ADD_RENAME);

    // The proposal exists, so the entry is a replace, which the update dialog edits.
    HWND hUpdate = WaitForUpdateDlg(UiThreadId());
    ASSERT_NE(hUpdate, nullptr);
    // The update dialog shows the full target path, where the rename dialog shows only a name.
    EXPECT_EQ(WindowText(GetDlgItem(hUpdate, IDC_TARGET)), copy);
    gui::Click(GetDlgItem(hUpdate, IDOK));
    ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hUpdate); }));
    // Also shows that OK on the unchanged target asks nothing about overwriting: a question would
    // still be open here.
    ExpectIdle();
    std::vector<EntryInfo> expected = {{Src("a.txt"), copy, actionReplace}};
    EXPECT_EQ(Entries(), expected);
}

// The order matters when the list is applied, since Windows removes a folder only when it is
// empty.
TEST_F(AddCommandsTest, FolderDeleteListsEverythingBelowBeforeTheFolderItself)
{
    ts::MakeFolder(m_folder / "old");
    ts::MakeFolder(m_folder / "old\\sub");
    ts::WriteFile(m_folder / "old\\x.txt", "x");
    ts::WriteFile(m_folder / "old\\sub\\y.txt", "y");
    for (int nRun = 0; nRun < 2; ++nRun)
    {
        m_choosers->Folder(m_folder / "old");
        Command(ID_ADD_FOLDER_DELETE);
        ExpectIdle();
    }

    std::vector<EntryInfo> entries = Entries();
    // Two folders and two files make 4 entries; the second run finds them there and adds none.
    ASSERT_EQ(entries.size(), 4u) << "the second run added again";
    // Gives the row of a source path, or -1 if it is not listed.
    auto position = [&](const std::string& path) {
        for (size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].source == path)
                return static_cast<int>(i);
        }
        return -1;
    };
    // The chosen folder comes last of the four. Where x.txt stands relative to sub is left open,
    // as that depends on the order in which the file system lists them.
    EXPECT_EQ(position(m_folder / "old"), 3);
    EXPECT_GE(position(m_folder / "old\\x.txt"), 0);
    // Needed for the next check: a missing y.txt would have position -1 and pass as standing
    // before its folder.
    EXPECT_GE(position(m_folder / "old\\sub\\y.txt"), 0);
    EXPECT_LT(position(m_folder / "old\\sub\\y.txt"), position(m_folder / "old\\sub"));
    for (const EntryInfo& entry : entries)
        EXPECT_EQ(entry.nAction, actionDelete) << entry;

    std::vector<BrowseCall> calls = m_choosers->BrowseCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].title, Text(kChooseFolderToDelete));
    // The plain browser, without edit box or callback, unlike the one for a target.
    EXPECT_EQ(calls[0].nFlags, static_cast<UINT>(BIF_RETURNONLYFSDIRS));
    EXPECT_EQ(calls[0].pfnCallback, nullptr);
    EXPECT_EQ(calls[0].hOwner, m_hDlg);
}

// Walking through the link would list sub, x.txt and y.txt under the link's path, and applying
// that would delete the contents of a folder that was not chosen.
TEST_F(AddCommandsTest, FolderDeleteOfALinkListsTheLinkAloneAndApplyLeavesWhatIsBehindIt)
{
    ts::MakeFolder(m_folder / "behind");
    ts::MakeFolder(m_folder / "behind\\sub");
    ts::WriteFile(m_folder / "behind\\x.txt", "x");
    ts::WriteFile(m_folder / "behind\\sub\\y.txt", "y");
    std::string link = m_folder / "link";
    ASSERT_TRUE(ts::MakeSymbolicLink(m_folder / "behind", link));
    m_choosers->Folder(link);
    Command(ID_ADD_FOLDER_DELETE);
    ExpectIdle();
    std::vector<EntryInfo> expected = {{link, "", actionDelete}};
    EXPECT_EQ(Entries(), expected);

    // Wine opens a link only as the folder behind it, so the link's removal is refused rather than done.
    gui::Click(Control(IDOK));
    // The message counts 0 done and 1 failed, which is the single entry for the link.
    ExpectMessage("0 文件已成功被处理且 1 失败。", IDI_ERROR);
    ExpectIdle();
    EXPECT_EQ(ts::ReadFile(m_folder / "behind\\x.txt"), "x");
    EXPECT_EQ(ts::ReadFile(m_folder / "behind\\sub\\y.txt"), "y");
    EXPECT_TRUE(ts::Exists(link));
    EXPECT_TRUE(ts::ReadPendingPairs().empty());
    // Without -r, rm takes away the link itself and leaves the folder it leads to.
    ts::RunAndWait("Z:\\bin\\rm -f " + ts::Quote(ts::UnixPath(link)), 5000);
}

// The link stands in the list under its own path and goes to dst\link; the path of the folder
// behind it must not appear.
TEST_F(AddCommandsTest, ADroppedLinkIsMovedAsItselfOrNotAtAll)
{
    SetUpFolders();
    ts::MakeFolder(Src("behind"));
    ts::WriteFile(Src("behind\\x.txt"), "x");
    std::string link = Src("link");
    ASSERT_TRUE(ts::MakeSymbolicLink(Src("behind"), link));
    m_choosers->Folder(m_folder / "dst");
    Drop({link});
    ExpectIdle();
    ExpectDropReleased();
    std::vector<EntryInfo> expected = {{link, Dst("link"), actionMove}};
    EXPECT_EQ(Entries(), expected);

    // Moving "the link" under Wine would move the folder behind it; the move is refused.
    gui::Click(Control(IDOK));
    ExpectMessage("0 文件已成功被处理且 1 失败。", IDI_ERROR);
    ExpectIdle();
    // A refused move must leave three things as they were: the file behind the link, the empty
    // place in dst, and the link.
    EXPECT_EQ(ts::ReadFile(Src("behind\\x.txt")), "x");
    EXPECT_FALSE(ts::Exists(Dst("link")));
    EXPECT_TRUE(ts::Exists(link));
    ts::RunAndWait("Z:\\bin\\rm -f " + ts::Quote(ts::UnixPath(link)), 5000);
}

// A proposal past MAX_PATH is offered as any other: the wide calls take it. (One past what they take, 32,767
// characters, cannot come from the open dialog, whose buffer is shorter; the path builders' test shows it.)
TEST_F(AddCommandsTest, RenameProposalPastMaxPathIsOfferedAndTaken)
{
    std::string deep = m_folder.Path();
    // Adds folders of at most 40 characters and cuts the last so that deep ends at 251: from 220,
    // min(40, 30) gives 220 + 1 + 30. With \f.txt that makes 257, still below MAX_PATH (260), so
    // only the longer proposal goes past it.
    while (deep.size() + 1 + strlen("f.txt") < MAX_PATH - 3)
    {
        deep += "\\" + std::string(std::min<size_t>(40, MAX_PATH - 10 - deep.size()), 'd');
        ts::MakeFolder(deep);
    }
    ts::WriteFile(deep + "\\f.txt", "f");
    ASSERT_EQ(ts::ReadFile(deep + "\\f.txt"), "f");
    std::string proposal = deep + "\\" + Text("复制 f.txt");
    // Guards the premise: if the prefix did not carry the path to MAX_PATH, the test would pass
    // without testing anything.
    ASSERT_GE(proposal.size(), static_cast<size_t>(MAX_PATH));

    m_choosers->Files(deep, {"f.txt"});
    Command(ID_ADD_RENAME);
    HWND hRename = WaitForRenameDlg(UiThreadId());
    ASSERT_NE(hRename, nullptr);
    EXPECT_EQ(WindowText(GetDlgItem(hRename, IDC_TARGET_NAME)), Text("复制 f.txt"));
    gui::Click(GetDlgItem(hRename, IDOK));
    ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hRename); }));
    ExpectIdle();
    EXPECT_EQ(Entries(), (std::vector<EntryInfo>{{deep + "\\f.txt", proposal, actionRename}}));
}

// The chosen folder becomes the target as it is: from goes to the path to, not to\from, and the
// entry is a move although to exists.
TEST_F(AddCommandsTest, FolderMoveTakesTheChosenTargetFolderItselfOnTheSameDriveOnly)
{
    ts::MakeFolder(m_folder / "from");
    ts::MakeFolder(m_folder / "to");
    ts::MakeFolder(m_folder / "other");
    // Gives a folder beside the others a second drive letter, so that its path starts with another
    // drive than the source.
    MappedDrive drive('q', m_folder / "other");
    ASSERT_TRUE(drive.IsMapped());
    const struct
    {
        std::string target;
        const char* pszMessage;  // shown with the error icon; none when the entry is added
    } cases[] = {
        {m_folder / "from", kSameSourceTarget},
        {drive.Root(), kSameDrive},
        {m_folder / "to", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        // Starts the count of calls anew, so that calls[0] and calls[1] are this round's source
        // and target browsers.
        m_choosers->Clear();
        m_choosers->Folder(m_folder / "from");
        m_choosers->Folder(c.target);
        Command(ID_ADD_FOLDER_MOVE);
        if (c.pszMessage != nullptr)
            ExpectMessage(c.pszMessage, IDI_ERROR);
        ExpectIdle();
        std::vector<BrowseCall> calls = m_choosers->BrowseCalls();
        // Two calls also in the refused cases: after the error the folder move ends and does not
        // show the browser again, as a replace does.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].title, Text(kChooseFolderToMove));
        EXPECT_EQ(calls[0].nFlags, static_cast<UINT>(BIF_RETURNONLYFSDIRS));
        EXPECT_EQ(calls[0].pfnCallback, nullptr);
        EXPECT_EQ(calls[1].title, Text(kChooseTarget));
        // Has an edit box like the replace's browser, but neither validation nor a callback.
        EXPECT_EQ(calls[1].nFlags, static_cast<UINT>(BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE));
        EXPECT_EQ(calls[1].pfnCallback, nullptr);
    }
    std::vector<EntryInfo> expected = {{m_folder / "from", m_folder / "to", actionMove}};
    EXPECT_EQ(Entries(), expected);
    EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));
}

// One browser serves the whole drop, and the entries keep the order of the dropped items. The
// folder docs is a single entry; its contents are not listed.
TEST_F(AddCommandsTest, DropPutsFilesAndFoldersIntoTheChosenFolder)
{
    SetUpFolders();
    ts::MakeFolder(Src("docs"));
    ts::WriteFile(Dst("b.txt"), "old b");
    m_choosers->Folder(m_folder / "dst");
    Drop({Src("docs"), Src("a.txt"), Src("b.txt")});
    ExpectIdle();
    ExpectDropReleased();

    std::vector<EntryInfo> expected = {{Src("docs"), Dst("docs"), actionMove},
                                       {Src("a.txt"), Dst("a.txt"), actionMove},
                                       {Src("b.txt"), Dst("b.txt"), actionReplace}};
    EXPECT_EQ(Entries(), expected);
    std::vector<gui::Row> rows = gui::ReadRows(m_hList);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].nImage, 2) << "a folder's picture";
    std::vector<BrowseCall> calls = m_choosers->BrowseCalls();
    ASSERT_EQ(calls.size(), 1u);
    ExpectTargetBrowser(calls[0]);
    EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));
}

// Dropped items can come from different folders, so source and target are compared item by item.
// a.txt is in the list before here.txt is found to be its own target; it stays, and b.txt is not
// reached.
TEST_F(AddCommandsTest, DropStopsAtAnItemThatIsAlreadyInTheChosenFolder)
{
    SetUpFolders();
    ts::WriteFile(Dst("here.txt"), "here");
    m_choosers->Folder(m_folder / "dst");
    Drop({Src("a.txt"), Dst("here.txt"), Src("b.txt")});
    ExpectMessage(kSameSourceTarget, IDI_WARNING);
    ExpectIdle();
    ExpectDropReleased();
    std::vector<EntryInfo> expected = {{Src("a.txt"), Dst("a.txt"), actionMove}};
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(m_choosers->BrowseCalls().size(), 1u) << "a drop does not ask for the folder again";
}

// The drop asks about ignoring the files just as the replace command does, and Yes must still
// release the handle.
TEST_F(AddCommandsTest, DropWhoseFolderIsNotChosenIsReleased)
{
    SetUpFolders();
    m_choosers->CancelBrowser();
    Drop({Src("a.txt")});
    ExpectQuestion(kIgnoreFiles, IDYES);
    ExpectIdle();
    ExpectDropReleased();
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(gui::IsEnabled(Control(IDOK)));
}

// The implementer's choice: past MAX_PATH a target is taken as any other, since the wide calls take it. (A
// folder that the browser gives lies within MAX_PATH; one too long for the wide calls is the path builders' test.)
TEST_F(AddCommandsTest, TargetPastMaxPathIsTaken)
{
    SetUpFolders();
    // 35 characters: 1 + 30 + 4. Long enough to pass the limit in a folder where a.txt still fits.
    std::string longName = "b" + std::string(30, 'x') + ".txt";
    ts::WriteFile(Src(longName), "long");
    std::string deep = m_folder.Path();
    // deep ends with 244 to 249 characters: from 220, min(40, 28) gives 249. A name such as a.txt
    // adds 6 and stays within MAX_PATH, while longName adds 36 and reaches at least 280.
    while (deep.size() + 1 + strlen("a.txt") < MAX_PATH - 10)
    {
        deep += "\\" + std::string(std::min<size_t>(40, MAX_PATH - 12 - deep.size()), 'd');
        ts::MakeFolder(deep);
    }
    ASSERT_TRUE(ts::Exists(deep));
    ASSERT_GE(deep.size() + 1 + longName.size(), static_cast<size_t>(MAX_PATH));

    // The long name stands in the middle, so that c.txt shows the command going on after it.
    m_choosers->Files(m_folder / "src", {"a.txt", longName, "c.txt"});
    m_choosers->Folder(deep);
    Command(ID_ADD_REPLACE);
    ExpectIdle();
    std::vector<EntryInfo> expected = {{Src("a.txt"), deep + "\\a.txt", actionMove},
                                       {Src(longName), deep + "\\" + longName, actionMove},
                                       {Src("c.txt"), deep + "\\c.txt", actionMove}};
    EXPECT_EQ(Entries(), expected);
}
} // namespace

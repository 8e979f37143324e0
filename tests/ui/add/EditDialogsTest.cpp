// The update and rename dialogs that an entry's Edit runs: what they accept, every refusal with its message,
// icon and the focus afterwards, and the list row after an edit by command or by double-click.
#include "tests/ui/add/AddSupport.h"

#include "framework/LongPath.h"

#include "resource.h"

#include <commctrl.h>

using namespace addtest;
using guitest::Text;

namespace
{
// Picks what a case of the update dialog test puts on disk and in the list: a file with a target,
// a file without one, which is a delete, or a folder with a target.
enum Kind
{
    fileWithTarget,
    fileDelete,
    folderMove,
};

// "{dir}" stands for the test's folder, "{src}" for the entry's source, "{SRC}" for it in capitals.
std::string Expand(std::string text, const std::string& dir, const std::string& source)
{
    // CharUpperA works in place, so it gets a copy. An empty source is allowed: it leaves only the
    // terminator to look at, and the last test passes one because its texts hold no source key.
    std::string upper = source;
    CharUpperA(&upper[0]);
    const std::pair<const char*, const std::string*> keys[] = {{"{dir}", &dir}, {"{src}", &source}, {"{SRC}", &upper}};
    for (const auto& key : keys)
    {
        // The search starts again from the front after each replacement, so a key may occur
        // several times, but a value must not contain its own key or the loop would not end.
        for (size_t i; (i = text.find(key.first)) != std::string::npos;)
            text.replace(i, strlen(key.first), *key.second);
    }
    return text;
}

// Runs in the control's own thread and copies the text at WM_DESTROY, while the control still has
// it. By then the dialog has handled OK, so the copy shows what it wrote back into the box. The
// string behind dwRef must outlive the control.
LRESULT CALLBACK KeepTextAtDestroy(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR dwRef)
{
    if (uMsg == WM_DESTROY)
        *reinterpret_cast<std::string*>(dwRef) = WindowText(hWnd);
    return DefSubclassProc(hWnd, uMsg, wParam, lParam);
}

// A test adds a row with AddRow, opens its dialog with Edit and ends it with Confirm. Where
// Confirm returns false, the dialog is still open, and the test has to cancel it before it can go
// on to another row.
class EditDialogsTest : public AddTest
{
protected:
    // A new row whose source exists; its number among the rows.
    int AddRow(const std::string& source, const std::string& target)
    {
        // The new row is taken to be the last one, so its number is the count minus one, read in
        // the same call that adds it.
        int nItem = -1;
        OnDialog([&](CMainDlg& dlg) {
            DialogTestAccess::Add(dlg).AddEntry(source.c_str(), target.c_str());
            nItem = DialogTestAccess::List(dlg).GetItemCount() - 1;
        });
        return nItem;
    }
    // The entries are fetched anew for each call, so an edit shows at once. With at(), a bad
    // number such as the -1 of AddRow throws instead of reading outside the vector.
    EntryInfo Entry(int nItem) { return Entries().at(static_cast<size_t>(nItem)); }

    // bRename does not choose the dialog, it only says which one to wait for. The entry's action
    // decides that, so a caller must pass true for a rename row and false for others. The callers
    // check the result for null.
    HWND Edit(int nItem, bool bRename)
    {
        gui::SelectItems(m_hList, {nItem});
        Command(ID_EDIT);
        return bRename ? WaitForRenameDlg(UiThreadId()) : WaitForUpdateDlg(UiThreadId());
    }

    // The text a control shows when its dialog is destroyed.
    void WatchText(HWND hControl, std::string* pText)
    {
        // A window can be subclassed only from the thread that owns it, hence the detour through
        // the UI thread.
        Ui().Invoke([&] { SetWindowSubclass(hControl, KeepTextAtDestroy, 1, reinterpret_cast<DWORD_PTR>(pText)); });
    }

    // Types the target, presses OK and answers the message, if one is expected; TRUE when the dialog closed.
    bool Confirm(HWND hDlg, int nTargetId, const std::string* pTyped, const char* pszMessage, const char* pszIcon,
                 int nAnswer)
    {
        // Null leaves the box as the dialog filled it, while an empty string really empties it.
        if (pTyped != nullptr)
            SetText(GetDlgItem(hDlg, nTargetId), *pTyped);
        gui::Click(GetDlgItem(hDlg, IDOK));
        // IDI_QUESTION is a resource number dressed as a pointer, so == compares the icons
        // correctly. Only a question uses nAnswer; other messages ignore it.
        if (pszMessage != nullptr && pszIcon == IDI_QUESTION)
            ExpectQuestion(pszMessage, nAnswer);
        else if (pszMessage != nullptr)
            ExpectMessage(pszMessage, pszIcon);
        EXPECT_TRUE(Ui().Sync());
        // The dialog should close only if nothing was objected to or the question was answered
        // with Yes. After a refusal or a No there is nothing to wait for, and waiting would only
        // use up the timeout.
        if (pszMessage == nullptr || (pszIcon == IDI_QUESTION && nAnswer == IDYES))
        {
            EXPECT_TRUE(gui::WaitFor([&] { return !IsWindow(hDlg); }));
        }
        // One press of OK may lead to one message at most: a second box after the answered one
        // fails here.
        EXPECT_TRUE(gui::MessageBoxes(UiThreadId()).empty());
        return !IsWindow(hDlg);
    }

    ts::TempFolder m_folder;
    // Filled from the UI thread through WatchText. It is a member so that it is still there if an
    // assertion leaves the test while the dialog is open.
    std::string m_shownAtClose;
};

TEST_F(EditDialogsTest, UpdateDialogRefusesWhatCannotBeATargetAndCompletesAFolder)
{
    ts::MakeFolder(m_folder / "dst");
    // Beside the folder it no longer fits into MAX_PATH: the implementer's choice is message 5.
    // Past what the file calls take (32,767 characters less the prefix).
    const std::string tooLong(GetMaxPathLength(), 'n');
    // A null pszTarget means that the dialog stays open, and then nFocusId counts. Otherwise it
    // closes, and pszTarget and nAction describe the entry. An empty pszTarget is not null: it is
    // a closed dialog whose entry has become a delete.
    const struct
    {
        const char* pszName;
        Kind kind;
        bool bRemoveSource;
        const char* pszTyped;      // null: the target box is left as it opened
        const char* pszMessage;    // null: none
        const char* pszIcon;
        int nAnswer;
        int nFocusId;              // where the focus is while the dialog stays open
        const char* pszTarget;     // the entry's target once the dialog has closed
        int nAction;
    } cases[] = {
        {"source gone", fileWithTarget, true, nullptr, kSourceGone, IDI_WARNING, IDOK, IDC_SOURCE, nullptr, 0},
        {"emptied, kept", fileWithTarget, false, "", kDeleteQuestion, IDI_QUESTION, IDNO, IDC_TARGET, nullptr, 0},
        {"emptied, confirmed", fileWithTarget, false, "", kDeleteQuestion, IDI_QUESTION, IDYES, 0, "", actionDelete},
        {"delete stays a delete", fileDelete, false, nullptr, nullptr, nullptr, 0, 0, "", actionDelete},
        {"the source in capitals", fileWithTarget, false, "{SRC}", kSameSourceTarget, IDI_WARNING, IDOK, IDC_TARGET,
         nullptr, 0},
        {"in a missing folder", fileWithTarget, false, "{dir}\\missing\\f.txt", kInvalidPath, IDI_WARNING, IDOK,
         IDC_TARGET, nullptr, 0},
        {"a bare name", fileWithTarget, false, "bare-name-nowhere.txt", kInvalidPath, IDI_WARNING, IDOK, IDC_TARGET,
         nullptr, 0},
        {"a folder", fileWithTarget, false, "{dir}\\dst", nullptr, nullptr, 0, 0, "{dir}\\dst\\f.txt", actionMove},
        {"a folder's new name", folderMove, false, "renamed", nullptr, nullptr, 0, 0, "{dir}\\renamed", actionMove},
        {"a folder's own path", folderMove, false, "{src}\\", kSameSourceTarget, IDI_WARNING, IDOK, IDC_TARGET,
         nullptr, 0},
        {"a folder's name too long", folderMove, false, tooLong.c_str(), kInvalidPath, IDI_WARNING, IDOK, IDC_TARGET,
         nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // Each case has a folder of its own, since a case may remove its source. The rows of
        // earlier cases stay in the list, so nItem grows from case to case.
        ts::TempFolder dir;
        ts::MakeFolder(dir / "dst");
        std::string source = dir / (c.kind == folderMove ? "folder" : "f.txt");
        if (c.kind == folderMove)
            ts::MakeFolder(source);
        else
            ts::WriteFile(source, "f");
        std::string target = c.kind == fileDelete ? "" : m_folder / "dst\\old.txt";
        int nItem = AddRow(source, target);
        HWND hUpdate = Edit(nItem, false);
        ASSERT_NE(hUpdate, nullptr);
        EXPECT_EQ(WindowText(GetDlgItem(hUpdate, IDC_SOURCE)), source);
        EXPECT_EQ(WindowText(GetDlgItem(hUpdate, IDC_TARGET)), target);
        // The mark shows whether the hook ran. Without it the delete cases, which expect an empty
        // box, could pass on a string that nobody wrote.
        m_shownAtClose = "(not closed)";
        WatchText(GetDlgItem(hUpdate, IDC_TARGET), &m_shownAtClose);
        // The source goes only now, because the dialog has to open on an existing one and find it
        // missing at OK.
        if (c.bRemoveSource)
            ts::RemoveTree(source);

        std::string typed = c.pszTyped ? Expand(c.pszTyped, dir.Path(), source) : std::string();
        bool bClosed = Confirm(hUpdate, IDC_TARGET, c.pszTyped ? &typed : nullptr, c.pszMessage, c.pszIcon, c.nAnswer);
        if (c.pszTarget == nullptr)
        {
            // A failed ASSERT leaves the whole test, not just this case, so the cases after it do
            // not run.
            ASSERT_FALSE(bClosed);
            // Under load the focus can come back a moment after the box has gone.
            EXPECT_TRUE(gui::WaitFor([&] { return Focus() == GetDlgItem(hUpdate, c.nFocusId); }))
                << "the focus is on " << Focus();
            gui::Click(GetDlgItem(hUpdate, IDCANCEL));
            ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hUpdate); }));
            ExpectIdle();
            EXPECT_EQ(Entry(nItem).target, target) << "a cancelled dialog changed the entry";
            continue;
        }
        ASSERT_TRUE(bClosed);
        ExpectIdle();
        std::string expected = Expand(c.pszTarget, dir.Path(), source);
        // The box must show the completed path before the dialog goes, not only the entry. Typing
        // {dir}\dst for f.txt gives {dir}\dst\f.txt, and the bare name "renamed" for {dir}\folder
        // gives {dir}\renamed.
        EXPECT_EQ(m_shownAtClose, expected);
        EXPECT_EQ(Entry(nItem), (EntryInfo{source, expected, c.nAction}));
        EXPECT_EQ(gui::ItemText(m_hList, nItem, 1), expected.empty() ? Text(kNoTarget) : expected);
    }
}

TEST_F(EditDialogsTest, RenameDialogAsksForANameAndRefusesOrQuestionsDoubtfulOnes)
{
    ts::WriteFile(m_folder / "taken.txt", "taken");
    // Joined to the folder it no longer fits into MAX_PATH: the implementer's choice is message 5.
    const std::string tooLong = std::string(GetMaxPathLength(), 'n') + ".txt";
    // As in the update test, null and empty differ in pszTarget: null is a refusal or a No, empty
    // is a confirmed delete.
    const struct
    {
        const char* pszName;
        const char* pszTyped;
        const char* pszMessage;
        const char* pszIcon;
        int nAnswer;
        const char* pszTarget;  // null: the dialog stays open with the focus in the name box
        int nAction;
    } cases[] = {
        {"emptied, kept", "", kDeleteQuestion, IDI_QUESTION, IDNO, nullptr, 0},
        {"emptied, confirmed", "", kDeleteQuestion, IDI_QUESTION, IDYES, "", actionDelete},
        {"the same name in capitals", "R.TXT", kSameSourceTarget, IDI_WARNING, IDOK, nullptr, 0},
        {"another extension, kept", "r.dat", kExtensionQuestion, IDI_QUESTION, IDNO, nullptr, 0},
        {"another extension, confirmed", "r.dat", kExtensionQuestion, IDI_QUESTION, IDYES, "{dir}\\r.dat",
         actionRename},
        {"an existing file, kept", "taken.txt", kOverwriteQuestion, IDI_QUESTION, IDNO, nullptr, 0},
        {"an existing file, confirmed", "taken.txt", kOverwriteQuestion, IDI_QUESTION, IDYES, "{dir}\\taken.txt",
         actionReplace},
        {"a free name", "free.txt", nullptr, nullptr, 0, "{dir}\\free.txt", actionRename},
        {"a name too long", tooLong.c_str(), kInvalidPath, IDI_WARNING, IDOK, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // All cases share this source. Editing changes only the entry, so r.txt and taken.txt stay
        // on disk as they are.
        std::string source = m_folder / "r.txt";
        ts::WriteFile(source, "r");
        // Same folder, other name: that makes the row a rename, which the check below confirms,
        // and only a rename row opens this dialog.
        std::string proposal = m_folder / Text("复制 r.txt");
        int nItem = AddRow(source, proposal);
        ASSERT_EQ(Entry(nItem).nAction, actionRename);
        HWND hRename = Edit(nItem, true);
        ASSERT_NE(hRename, nullptr);
        // Both boxes hold bare names without the folder, although the entry keeps full paths.
        EXPECT_EQ(WindowText(GetDlgItem(hRename, IDC_SOURCE)), "r.txt");
        EXPECT_EQ(WindowText(GetDlgItem(hRename, IDC_TARGET_NAME)), Text("复制 r.txt"));

        std::string typed = c.pszTyped;
        bool bClosed = Confirm(hRename, IDC_TARGET_NAME, &typed, c.pszMessage, c.pszIcon, c.nAnswer);
        if (c.pszTarget == nullptr)
        {
            ASSERT_FALSE(bClosed);
            EXPECT_TRUE(gui::WaitFor([&] { return Focus() == GetDlgItem(hRename, IDC_TARGET_NAME); }))
                << "the focus is on " << Focus();
            gui::Click(GetDlgItem(hRename, IDCANCEL));
            ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hRename); }));
            ExpectIdle();
            EXPECT_EQ(Entry(nItem).target, proposal);
        }
        else
        {
            ASSERT_TRUE(bClosed);
            ExpectIdle();
            std::string expected = Expand(c.pszTarget, m_folder.Path(), source);
            // The dialog joins the typed name to the source's folder, and the action follows from
            // the disk: free.txt does not exist and stays a rename, taken.txt does and becomes a
            // replace.
            EXPECT_EQ(Entry(nItem), (EntryInfo{source, expected, c.nAction}));
        }
        // Each case starts from a row of its own.
        OnDialog([&](CMainDlg& dlg) { DialogTestAccess::List(dlg).DeleteItem(nItem); });
    }
}

TEST_F(EditDialogsTest, RenameDialogNeverAcceptsWhileTheSourceIsGone)
{
    std::string source = m_folder / "r.txt";
    ts::WriteFile(source, "r");
    int nItem = AddRow(source, m_folder / "s.txt");
    HWND hRename = Edit(nItem, true);
    ASSERT_NE(hRename, nullptr);
    // Deleted while the dialog is open, so that OK is what finds it missing.
    DeleteFileA(source.c_str());
    // The first name is the entry's present target, the second a new one. Both must be refused, so
    // neither an unchanged nor a changed name gets past the missing source.
    for (const char* pszTyped : {"s.txt", "t.txt"})
    {
        std::string typed = pszTyped;
        EXPECT_FALSE(Confirm(hRename, IDC_TARGET_NAME, &typed, kSourceGone, IDI_ERROR, IDOK));
        // The click left the focus on OK, and the refusal does not move it.
        EXPECT_EQ(Focus(), GetDlgItem(hRename, IDOK));
    }
    gui::Click(GetDlgItem(hRename, IDCANCEL));
    ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hRename); }));
    ExpectIdle();
    EXPECT_EQ(Entry(nItem).target, m_folder / "s.txt");
}

TEST_F(EditDialogsTest, EditByCommandOrDoubleClickRewritesTheRow)
{
    ts::MakeFolder(m_folder / "dst");
    ts::WriteFile(m_folder / "a.txt", "a");
    ts::WriteFile(m_folder / "b.txt", "b");
    // Row 0 has no target and opens the update dialog, row 1 is a rename within the folder and
    // opens the rename dialog.
    AddRow(m_folder / "a.txt", "");
    AddRow(m_folder / "b.txt", m_folder / "c.txt");

    // Without a selected row the command does nothing.
    gui::SelectItems(m_hList, {});
    Command(ID_EDIT);
    ExpectIdle();

    // The order matters, as the cases build on each other: the first turns row 0 from a delete
    // into a move, and only therefore does the third, which empties it again, meet the delete
    // question.
    const struct
    {
        bool bDoubleClick;
        int nItem;
        const char* pszTyped;
        std::string target;
    } cases[] = {
        {false, 0, "{dir}\\dst", m_folder / "dst\\a.txt"},
        {true, 1, "d.txt", m_folder / "d.txt"},
        {true, 0, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bDoubleClick ? "double-click" : "command");
        gui::SelectItems(m_hList, {c.nItem});
        bool bRename = Entry(c.nItem).nAction == actionRename;
        if (c.bDoubleClick)
        {
            // LVM_GETITEMRECT reads from the left member which part of the row is wanted, and then
            // overwrites the rectangle.
            RECT rect = {LVIR_LABEL, 0, 0, 0};
            SendMessageA(m_hList, LVM_GETITEMRECT, c.nItem, reinterpret_cast<LPARAM>(&rect));
            // Posted, not sent: a sent double-click would not return before the dialog it opens is
            // closed, and this thread has to operate that dialog. The point is the middle of the
            // label.
            PostMessageA(m_hList, WM_LBUTTONDBLCLK, MK_LBUTTON,
                         MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
        }
        else
        {
            Command(ID_EDIT);
        }
        HWND hDlg = bRename ? WaitForRenameDlg(UiThreadId()) : WaitForUpdateDlg(UiThreadId());
        ASSERT_NE(hDlg, nullptr);
        std::string typed = Expand(c.pszTyped, m_folder.Path(), "");
        // The question is due only when a target is lost. This has to be worked out before
        // Confirm, which changes the entry.
        bool bEmptied = typed.empty() && !Entry(c.nItem).target.empty();
        ASSERT_TRUE(Confirm(hDlg, bRename ? IDC_TARGET_NAME : IDC_TARGET, &typed,
                            bEmptied ? kDeleteQuestion : nullptr, bEmptied ? IDI_QUESTION : nullptr, IDYES));
        ExpectIdle();
        EXPECT_EQ(Entry(c.nItem).target, c.target);
        EXPECT_EQ(gui::ItemText(m_hList, c.nItem, 1), c.target.empty() ? Text(kNoTarget) : c.target);
    }
}
} // namespace

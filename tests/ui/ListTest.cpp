// The main dialog's list and its commands: ShowPath, the keys, Remove, Close, tips and the empty-list text.
#include "tests/ui/MainDlgFixture.h"

#include "resource.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

using gui::Row;
using guitest::FileName;
using guitest::Text;
using guitest::kPendingQuestion;
using guitest::kRemoveQuestion;

namespace
{
const char kQuitQuestion[] = "你确定要退出吗？";

std::atomic<int> g_nDestroyed{0};

// An entry that counts its own deletion, to show that removing a row deletes what the row held.
class CCountedEntry : public CFileEntry
{
public:
    using CFileEntry::CFileEntry;
    ~CCountedEntry() override { ++g_nDestroyed; }
};

std::vector<std::string> Column(HWND hList, int nSubItem)
{
    std::vector<std::string> texts;
    for (int nItem = 0; nItem < gui::ItemCount(hList); ++nItem)
        texts.push_back(gui::ItemText(hList, nItem, nSubItem));
    return texts;
}

// The length of the longest start of text that fits in nMax bytes without splitting a double-byte character.
size_t CharBoundary(const std::string& text, size_t nMax)
{
    size_t i = 0;
    while (i < text.size())
    {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A double-byte character, or under UTF-8 a whole sequence.
        size_t nStep = GetACP() == CP_UTF8 ? (c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1)
                                           : (IsDBCSLeadByte(c) ? 2 : 1);
        if (i + nStep > nMax)
            break;
        i += nStep;
    }
    return i;
}

struct ListTest : guitest::MainDlgTest
{
    ts::TempFolder m_folder;
    std::string m_pending;

    // Starts the dialog with these pending pairs as its rows, leaving the system list alone.
    void StartWithRows(const guitest::PendingPairs& pairs)
    {
        for (const auto& pair : pairs)
            ts::WriteFile(pair.first, FileName(pair.first));
        WritePending(pairs);
        m_pending = PendingData(pairs);
        StartDialog();
        AnswerQuestion(Text(kPendingQuestion), IDNO);
        ASSERT_EQ(gui::ItemCount(m_hList), static_cast<int>(pairs.size()));
    }

    int HeaderBottom()
    {
        HWND hHeader = reinterpret_cast<HWND>(SendMessageA(m_hList, LVM_GETHEADER, 0, 0));
        RECT rect = {};
        SendMessageA(hHeader, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect));
        return rect.bottom;
    }

    // Asks the dialog for a row's tip as the list would, in a buffer of nMax bytes with guard bytes behind it.
    std::vector<char> RequestTip(int nItem, int nMax)
    {
        std::vector<char> buffer(nMax + 16, '\x7F');
        NMLVGETINFOTIPA tip = {};
        tip.hdr.hwndFrom = m_hList;
        tip.hdr.idFrom = IDC_FILELIST;
        tip.hdr.code = LVN_GETINFOTIPA;
        tip.pszText = buffer.data();
        tip.cchTextMax = nMax;
        tip.iItem = nItem;
        SendMessageA(m_hDlg, WM_NOTIFY, IDC_FILELIST, reinterpret_cast<LPARAM>(&tip));
        return buffer;
    }
};

TEST_F(ListTest, ShowPathSwitchesTheSourceColumnOfEveryRowAtOnce)
{
    ts::MakeFolder(m_folder / "sub");
    std::vector<std::string> sources = {m_folder / "first.txt", m_folder / "second.dll"};
    std::vector<std::string> targets = {m_folder / "sub\\first.txt", Text("<无>")};
    StartWithRows({{sources[0], m_folder / "sub\\first.txt"}, {sources[1], ""}});
    std::vector<std::string> names = {"first.txt", "second.dll"};
    EXPECT_EQ(Column(m_hList, 0), names);

    gui::Click(Control(IDC_SHOWPATH));
    ASSERT_TRUE(Ui().Sync());
    EXPECT_TRUE(gui::IsChecked(Control(IDC_SHOWPATH)));
    EXPECT_EQ(Column(m_hList, 0), sources);
    EXPECT_EQ(Column(m_hList, 1), targets);

    gui::Click(Control(IDC_SHOWPATH));
    ASSERT_TRUE(Ui().Sync());
    EXPECT_EQ(Column(m_hList, 0), names);
    EXPECT_EQ(Column(m_hList, 1), targets);
}

// Real keys through the system's input queue; each command is seen where it reaches the dialog, since what
// Insert's command then does (the add-files dialog, cancelled here) is not this test's business.
TEST_F(ListTest, DeleteCtrlAAndInsertReachTheirCommandsFromAnyControl)
{
    StartWithRows({{m_folder / "a.txt", ""}, {m_folder / "b.txt", ""}, {m_folder / "c.txt", ""}});
    for (int nId : {IDC_FILELIST, IDC_SHOWPATH, IDCANCEL})
    {
        SCOPED_TRACE("focus on control " + std::to_string(nId));
        HWND hControl = Control(nId);
        Ui().ClearAcceleratorCommands();

        gui::SelectItems(m_hList, {});
        Focus(hControl);
        ASSERT_TRUE(gui::PressKeys(m_hDlg, {VK_CONTROL, 'A'}));
        ASSERT_TRUE(WaitForAcceleratorCommand(ID_SELECT_ALL));
        EXPECT_EQ(gui::SelectedItems(m_hList), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(gui::FocusOf(UiThreadId()), m_hList);

        Focus(hControl);
        ASSERT_TRUE(gui::PressKeys(m_hDlg, {VK_DELETE}));
        AnswerQuestion(Text(kRemoveQuestion), IDNO);
        ASSERT_TRUE(WaitForAcceleratorCommand(ID_REMOVE));
        EXPECT_EQ(gui::ItemCount(m_hList), 3);

        Focus(hControl);
        ASSERT_TRUE(gui::PressKeys(m_hDlg, {VK_INSERT}));
        ASSERT_TRUE(WaitForAcceleratorCommand(ID_ADD_REPLACE));
        EXPECT_EQ(gui::ItemCount(m_hList), 3);

        EXPECT_EQ(Ui().AcceleratorCommandIds(), (std::vector<UINT>{ID_SELECT_ALL, ID_REMOVE, ID_ADD_REPLACE}));
    }
}

TEST_F(ListTest, RemoveAsksFirstAndDeletesTheSelectedRowsWithTheirEntries)
{
    StartWithRows({{m_folder / "a.txt", ""}, {m_folder / "b.txt", ""}, {m_folder / "c.txt", ""}});
    std::string counted = m_folder / "d.txt";
    ts::WriteFile(counted, "d");
    g_nDestroyed = 0;
    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::List(dlg).InsertEntry(std::make_unique<CCountedEntry>(counted.c_str(), nullptr)); });
    ASSERT_EQ(gui::ItemCount(m_hList), 4);

    // Nothing selected: no question, nothing removed.
    gui::SelectItems(m_hList, {});
    gui::PostCommand(m_hDlg, ID_REMOVE);
    ExpectNoMessageBox();
    EXPECT_EQ(gui::ItemCount(m_hList), 4);

    gui::SelectItems(m_hList, {1, 3});
    ASSERT_TRUE(gui::PressKeys(m_hDlg, {VK_DELETE}));
    AnswerQuestion(Text(kRemoveQuestion), IDNO);
    ExpectNoMessageBox();
    EXPECT_EQ(gui::ItemCount(m_hList), 4);
    EXPECT_EQ(g_nDestroyed, 0);

    ASSERT_TRUE(gui::PressKeys(m_hDlg, {VK_DELETE}));
    AnswerQuestion(Text(kRemoveQuestion), IDYES);
    ExpectNoMessageBox();
    EXPECT_EQ(Column(m_hList, 0), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(g_nDestroyed, 1);
    // Removing rows touches neither the files nor the system's list.
    EXPECT_TRUE(ts::Exists(m_folder / "b.txt"));
    std::string value;
    ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, "PendingFileRenameOperations", value);
    EXPECT_EQ(value, m_pending);

    // With every loaded row gone, Apply stays enabled so that it can still clear the system's list.
    gui::SelectItems(m_hList, {0, 1});
    gui::PostCommand(m_hDlg, ID_REMOVE);
    AnswerQuestion(Text(kRemoveQuestion), IDYES);
    ExpectNoMessageBox();
    EXPECT_EQ(gui::ItemCount(m_hList), 0);
    EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));

    gui::Click(Control(IDCANCEL));
    EXPECT_EQ(WaitForEnd(), IDCANCEL);
}

TEST_F(ListTest, DuplicateTestAnswersAsTheScanOfTheRowsWhateverAddedOrRemovedThem)
{
    StartDialog();
    ExpectNoMessageBox();
    const std::string f = m_folder.Path();
    const std::string dbcs = Text(u8"表a.txt");
    CFileEntry raw((f + "\\raw.txt").c_str(), nullptr);
    struct Request
    {
        std::string source, target;
        BOOL bExpected;
    };
    auto check = [&](const std::vector<Request>& requests, const char* pszWhen) {
        for (const Request& r : requests)
        {
            BOOL bFound = FALSE;
            OnDialog([&](CMainDlg& dlg) { bFound = DialogTestAccess::List(dlg).HasEntry(r.source.c_str(), r.target.c_str()); });
            EXPECT_EQ(bFound, r.bExpected) << pszWhen << ": " << r.source << " -> " << r.target;
        }
    };
    OnDialog([&](CMainDlg& dlg) {
        DialogTestAccess::List(dlg).InsertEntry(std::make_unique<CFileEntry>((f + "\\a.txt").c_str(), nullptr));
        DialogTestAccess::List(dlg).InsertEntry(std::make_unique<CFileEntry>((f + "\\b.txt").c_str(), (f + "\\t\\b.txt").c_str()));
        DialogTestAccess::List(dlg).InsertEntry(std::make_unique<CFileEntry>((f + "\\" + dbcs).c_str(), (f + "\\t\\" + dbcs).c_str()));
        // A row that did not come through InsertEntry must be found all the same; its entry stays the test's.
        DialogTestAccess::List(dlg).InsertItem(DialogTestAccess::List(dlg).GetItemCount(), "raw.txt", 0,
                                               reinterpret_cast<LPARAM>(&raw));
    });
    ASSERT_EQ(gui::ItemCount(m_hList), 4);
    std::string upper = f;
    CharUpperBuffA(&upper[0], static_cast<DWORD>(upper.size()));
    check({{upper + "\\A.TXT", "", TRUE},
           {f + "\\a.txt", f + "\\x.txt", TRUE},
           {upper + "\\B.TXT", upper + "\\T\\B.TXT", TRUE},
           {f + "\\b.txt", f + "\\r.txt", FALSE},
           {f + "\\b.txt", "", FALSE},
           {f + "\\" + Text(u8"表A.TXT"), f + "\\t\\" + dbcs, TRUE},
           {f + "\\" + Text(u8"衰a.txt"), f + "\\t\\" + dbcs, FALSE},
           {f + "\\RAW.txt", f + "\\y.txt", TRUE},
           {f + "\\c.txt", "", FALSE}},
          "four rows");

    // A new target, as the Edit command leaves it.
    OnDialog([&](CMainDlg& dlg) {
        CFileEntry* pEntry = DialogTestAccess::List(dlg).GetEntry(1);
        pEntry->m_strTarget = f + "\\r.txt";
        pEntry->Classify();
        DialogTestAccess::List(dlg).UpdateEntry(1, pEntry);
    });
    gui::SelectItems(m_hList, {0, 3});
    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::List(dlg).RemoveSelected(); });
    ASSERT_EQ(gui::ItemCount(m_hList), 2);
    check({{f + "\\a.txt", "", FALSE},
           {f + "\\raw.txt", "", FALSE},
           {f + "\\b.txt", f + "\\r.txt", TRUE},
           {f + "\\b.txt", f + "\\t\\b.txt", FALSE}},
          "after the edit and the removal");

    // Two rows of one source: a delete next to a rename still matches every request for that source.
    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::List(dlg).InsertEntry(std::make_unique<CFileEntry>((f + "\\b.txt").c_str(), nullptr)); });
    check({{f + "\\b.txt", f + "\\z.txt", TRUE}, {f + "\\B.txt", "", TRUE}}, "with a delete of the same source");

    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::List(dlg).DeleteAllItems(); });
    check({{f + "\\b.txt", f + "\\r.txt", FALSE}, {f + "\\b.txt", "", FALSE}}, "after all rows went");
    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::List(dlg).InsertEntry(std::make_unique<CFileEntry>((f + "\\a.txt").c_str(), nullptr)); });
    check({{f + "\\A.txt", f + "\\q.txt", TRUE}}, "a row after the list was emptied");
    gui::Click(Control(IDCANCEL));
    AnswerQuestion(Text(kQuitQuestion), IDYES);
    EXPECT_EQ(WaitForEnd(), IDCANCEL);
}

TEST_F(ListTest, CloseAsksOnlyWhileRowsWaitForTheFirstApply)
{
    ts::WriteFile(m_folder / "target.txt", "old");
    StartWithRows({{m_folder / "source.txt", m_folder / "target.txt"}});
    gui::Click(Control(IDCANCEL));
    AnswerQuestion(Text(kQuitQuestion), IDNO);
    ExpectNoMessageBox();
    EXPECT_TRUE(Ui().IsRunning());
    gui::Click(Control(IDCANCEL));
    AnswerQuestion(Text(kQuitQuestion), IDYES);
    EXPECT_EQ(WaitForEnd(), IDCANCEL);

    // After one Apply, Close never asks, even with rows added since.
    StartWithRows({{m_folder / "source.txt", m_folder / "target.txt"}});
    gui::Click(Control(IDOK));
    AcknowledgeMessage(Text("1 文件成功处理。"), IDI_INFORMATION);
    ExpectNoMessageBox();
    std::string added = m_folder / "added.txt";
    ts::WriteFile(added, "added");
    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::Add(dlg).AddEntry(added.c_str(), nullptr); });
    ASSERT_EQ(gui::ItemCount(m_hList), 2);
    gui::Click(Control(IDCANCEL));
    EXPECT_EQ(WaitForEnd(), IDCANCEL);
    EXPECT_TRUE(gui::MessageBoxes(UiThreadId()).empty());
}

TEST_F(ListTest, TipIsTheEntrysDescriptionCutToTheRequestBuffer)
{
    std::string source = m_folder / "new.dll", target = m_folder / "old.dll";
    ts::WriteFile(target, "old");
    StartWithRows({{source, target}});
    std::string full = Text("替换：\n") + target + Text("\n用：\n") + source + "\n" + Text("状态：") + " " + Text("没有处理");

    // 6 would split the double-byte colon after the first two characters; the full size would split the last one.
    for (int nMax : {1, 2, 6, 8, 10, static_cast<int>(full.size()), static_cast<int>(full.size()) + 1, 4096})
    {
        SCOPED_TRACE("buffer of " + std::to_string(nMax));
        std::vector<char> buffer = RequestTip(0, nMax);
        const char* pEnd = static_cast<const char*>(memchr(buffer.data(), '\0', nMax));
        ASSERT_NE(pEnd, nullptr) << "no terminating zero inside the buffer";
        EXPECT_EQ(std::string(static_cast<const char*>(buffer.data()), pEnd), full.substr(0, CharBoundary(full, nMax - 1)));
        EXPECT_EQ(std::string(buffer.begin() + nMax, buffer.end()), std::string(16, '\x7F')) << "written past the end";
    }

    // A row that does not exist leaves the buffer as it was.
    std::vector<char> buffer = RequestTip(1, 64);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(64 + 16, '\x7F'));
}

TEST_F(ListTest, EmptyListShowsItsMessageUntilARowExists)
{
    StartDialog();
    ExpectNoMessageBox();
    // Away from the list, so that no focus frame is drawn in it.
    Focus(Control(IDCANCEL));
    int nHeader = HeaderBottom();
    gui::Capture empty = gui::CaptureClient(m_hList);
    gui::Box text = gui::Ink(empty, nHeader);
    ASSERT_GT(text.nPixels, 0) << "no message below the header";
    EXPECT_GE(text.nTop, nHeader + 10);
    EXPECT_LE(text.nTop, nHeader + 16);
    EXPECT_NEAR((text.nLeft + text.nRight) / 2, empty.nWidth / 2, 8) << "the message is not centred";

    std::string path = m_folder / "a.txt";
    ts::WriteFile(path, "a");
    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::Add(dlg).AddEntry(path.c_str(), nullptr); });
    ASSERT_EQ(gui::ItemCount(m_hList), 1);
    // Left of the target column the row shows only its short name, far left of where the message stood.
    int nColumn = static_cast<int>(SendMessageA(m_hList, LVM_GETCOLUMNWIDTH, 0, 0));
    ASSERT_GT(gui::Ink(empty, text.nTop, text.nLeft, nColumn).nPixels, 0);
    gui::Capture withRow = gui::CaptureClient(m_hList);
    gui::Box left = gui::Ink(withRow, text.nTop, text.nLeft, nColumn);
    EXPECT_EQ(left.nPixels, 0) << "the message is still there";
    RECT row = {LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(m_hList, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    EXPECT_EQ(gui::Ink(withRow, row.bottom).nPixels, 0) << "something is drawn below the only row";

    gui::SelectItems(m_hList, {0});
    gui::PostCommand(m_hDlg, ID_REMOVE);
    AnswerQuestion(Text(kRemoveQuestion), IDYES);
    ExpectNoMessageBox();
    Focus(Control(IDCANCEL));
    // The list repaints once its last row has gone, which a loaded machine may leave for a moment.
    gui::Box again;
    gui::WaitFor([&] {
        again = gui::Ink(gui::CaptureClient(m_hList), nHeader);
        return again.nPixels == text.nPixels;
    });
    EXPECT_EQ(again.nPixels, text.nPixels);
    EXPECT_EQ(again.nTop, text.nTop);
    EXPECT_EQ(again.nLeft, text.nLeft);
}
} // namespace

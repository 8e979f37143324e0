// The main dialog's start-up: the system's pending operations, question 14, and the three options.
#include "tests/ui/MainDlgFixture.h"

#include "engine/PendingListLock.h"
#include "engine/PendingRegistry.h"
#include "framework/Strings.h"
#include "resource.h"

using guitest::Options;
using guitest::Text;
using gui::Row;
using guitest::kPendingQuestion;

namespace
{
struct StartupTest : guitest::MainDlgTest
{
    bool PendingLoaded()
    {
        int nLoaded = -1;
        OnDialog([&](CMainDlg& dlg) { nLoaded = DialogTestAccess::IsPendingLoaded(dlg); });
        return nLoaded == 1;
    }
};

TEST_F(StartupTest, NoPendingOperationsAskNothingAndLeaveApplyDisabled)
{
    StartDialog();
    ExpectNoMessageBox();
    EXPECT_EQ(gui::ItemCount(m_hList), 0);
    EXPECT_FALSE(gui::IsEnabled(Control(IDOK)));
    EXPECT_TRUE(gui::IsEnabled(Control(IDC_ADD)));
    EXPECT_TRUE(gui::IsEnabled(Control(IDCANCEL)));
    EXPECT_FALSE(PendingLoaded());

    // With no rows, Close closes without its question.
    gui::Click(Control(IDCANCEL));
    EXPECT_EQ(WaitForEnd(), IDCANCEL);
}

TEST_F(StartupTest, PendingOperationsAreListedInTheSystemsOrderAndQuestion14DecidesTheirFate)
{
    for (int nAnswer : {IDNO, IDYES})
    {
        SCOPED_TRACE(nAnswer == IDYES ? "answered Yes" : "answered No");
        ts::TempFolder folder;
        ts::MakeFolder(folder / "other");
        for (const char* pszName : {"zeta.tmp", "app.dll", "old.txt", "alpha.txt"})
            ts::WriteFile(folder / pszName, pszName);
        // Pairs in an order no sorting gives; the one whose source has gone makes no row.
        guitest::PendingPairs pairs = {{folder / "zeta.tmp", folder / "app.dll"},
                                       {folder / "old.txt", ""},
                                       {folder / "gone.txt", folder / "other\\gone.txt"},
                                       {folder / "alpha.txt", folder / "other\\alpha.txt"}};
        WritePending(pairs);
        std::string original = PendingData(pairs);

        StartDialog();
        AnswerQuestion(Text(kPendingQuestion), nAnswer);
        ExpectNoMessageBox();

        std::vector<Row> expected = {{"zeta.tmp", folder / "app.dll", 0, 0, false},
                                     {"old.txt", Text("<无>"), 0, 0, false},
                                     {"alpha.txt", folder / "other\\alpha.txt", 0, 0, false}};
        EXPECT_EQ(gui::ReadRows(m_hList), expected);
        EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));
        EXPECT_TRUE(PendingLoaded());

        std::string value, backup;
        bool bValue = ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, value);
        bool bBackup = ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue, backup);
        if (nAnswer == IDYES)
        {
            EXPECT_FALSE(bValue);
            EXPECT_TRUE(bBackup);
            EXPECT_EQ(backup, original);
        }
        else
        {
            EXPECT_TRUE(bValue);
            EXPECT_EQ(value, original);
            EXPECT_FALSE(bBackup);
        }
        // Nothing on disk moves before Apply.
        EXPECT_EQ(ts::ReadFile(folder / "app.dll"), "app.dll");
        EXPECT_TRUE(ts::Exists(folder / "old.txt"));
        ForceEnd();
        ts::ClearPendingValues();
    }
}

TEST_F(StartupTest, Question14YesAndApplyKeepPendingWhatTheCodePageCannotSpell)
{
    ts::TempFolder folder;
    std::wstring hangul = ts::Wide(folder.Path()) + L"\\\uD55C\uAE00.txt";
    // Under the program's UTF-8 every such name is spelled (ui_add_names shows it); ui_startup_936 runs this.
    if (NameFromWide(hangul) == WideToAnsi(hangul.c_str(), hangul.size()))
        GTEST_SKIP() << "code page " << GetACP() << " spells the name";
    ts::WideFile hangulFile(hangul);
    ASSERT_TRUE(hangulFile.IsMade());
    std::string old = folder / "old.txt", source = folder / "source.txt";
    ts::WriteFile(old, "old.txt");
    ts::WriteFile(source, "source.txt");
    std::wstring hangulDelete[] = {L"\\??\\" + hangul, L""};
    std::wstring toHangul[] = {L"\\??\\" + ts::Wide(source), L"!\\??\\" + hangul};
    std::string original = ts::WideMultiSz(
        {hangulDelete[0], hangulDelete[1], L"\\??\\" + ts::Wide(old), L"", toHangul[0], toHangul[1]});
    std::string unspellable = ts::WideMultiSz({hangulDelete[0], hangulDelete[1], toHangul[0], toHangul[1]});
    ts::WriteWideValue(kPendingValue, REG_MULTI_SZ, original);

    StartDialog();
    AnswerQuestion(Text(kPendingQuestion), IDYES);
    ExpectNoMessageBox();
    // What the code page cannot spell is shown as near as it can, and never run: it waits for the restart.
    EXPECT_EQ(gui::ReadRows(m_hList), (std::vector<Row>{{guitest::FileName(ts::Narrow(hangul)), Text("<无>"), 0, 0, false},
                                                       {"old.txt", Text("<无>"), 0, 0, false},
                                                       {"source.txt", ts::Narrow(hangul), 0, 0, false}}));
    std::string value, backup;
    DWORD dwType = 0;
    ASSERT_TRUE(ts::ReadWideValue(kPendingBackupValue, backup, &dwType));
    EXPECT_EQ(dwType, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_TRUE(backup == original) << "the backup is the old value byte for byte";
    ASSERT_TRUE(ts::ReadWideValue(kPendingValue, value, &dwType));
    EXPECT_EQ(dwType, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_TRUE(value == unspellable) << ::testing::PrintToString(value);

    // Apply clears the list again and runs the row; what it never showed stays pending, and the backup keeps
    // the whole former list.
    gui::Click(Control(IDOK));
    AcknowledgeMessage(Text("1 文件成功处理。"), IDI_INFORMATION);
    AnswerQuestion(Text("系统需要重新启动来完成操作。你想现在重新启动吗？"), IDNO);
    ExpectNoMessageBox();
    EXPECT_FALSE(ts::Exists(old));
    EXPECT_EQ(gui::ReadItemState(m_hList, 0).nOverlay, 4);
    EXPECT_EQ(gui::ReadItemState(m_hList, 2).nOverlay, 4);
    ASSERT_TRUE(ts::ReadWideValue(kPendingValue, value));
    EXPECT_TRUE(value == unspellable) << ::testing::PrintToString(value);
    ASSERT_TRUE(ts::ReadWideValue(kPendingBackupValue, backup));
    EXPECT_TRUE(backup == original);
    EXPECT_NE(GetFileAttributesW(hangul.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ts::ReadFile(source), "source.txt");
    ForceEnd();
    ts::ClearPendingValues();
}

// Pairs of a form the program does not know (the servicing stack's "*1\??\...") are shown as they are, never run,
// and stay on the system's list in their place, through question 14's Yes and Apply.
TEST_F(StartupTest, PairsOfAFormTheProgramDoesNotKnowAreShownAndStayPending)
{
    ts::TempFolder folder;
    std::string d = folder / "d.txt", old = folder / "old.txt";
    ts::WriteFile(d, "d");
    ts::WriteFile(old, "old");
    std::vector<std::string> prefixed = {"*1\\??\\" + d, ""};
    ts::WritePendingPairs({prefixed[0], prefixed[1], ts::Nt(old), ""});
    std::string original;
    ASSERT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, original));
    WriteOptions(Options{1, 0, 0});

    StartDialog();
    AnswerQuestion(Text(kPendingQuestion), IDYES);
    ExpectNoMessageBox();
    EXPECT_EQ(gui::ReadRows(m_hList), (std::vector<Row>{{prefixed[0], Text("<无>"), 0, 0, false},
                                                       {old, Text("<无>"), 0, 0, false}}));
    EXPECT_EQ(ts::ReadPendingPairs(), prefixed);

    gui::Click(Control(IDOK));
    AcknowledgeMessage(Text("1 文件已成功被处理且 1 失败。"), IDI_ERROR);
    EXPECT_EQ(gui::ReadItemState(m_hList, 0).nOverlay, 2);
    EXPECT_EQ(gui::ReadItemState(m_hList, 1).nOverlay, 1);
    EXPECT_EQ(ts::ReadFile(d), "d");
    EXPECT_FALSE(ts::Exists(old));
    EXPECT_EQ(ts::ReadPendingPairs(), prefixed);
    std::string backup;
    ASSERT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue, backup));
    EXPECT_EQ(backup, original);
}

// While another process holds the system's list, the window stays alive with the wait cursor, only Close enabled;
// after its time it says so and loads nothing. A lock whose name another kind of object has taken is refused at
// once, with the reason. Either way the system's list stays as it was.
TEST_F(StartupTest, AListTheWindowCannotHaveIsRefusedWithTheWindowAlive)
{
    ts::TempFolder folder;
    std::string old = folder / "old.txt";
    ts::WriteFile(old, "old");
    WritePending({{old, ""}});
    std::string original = PendingData({{old, ""}});
    {
        ts::HeldLock taken(ts::lockEvent);
        ASSERT_TRUE(taken.IsHeld());
        StartDialog();
        AcknowledgeMessage(Text(guitest::kListNoLock) + ts::SystemErrorText(ERROR_INVALID_HANDLE), IDI_ERROR);
        EXPECT_EQ(gui::ItemCount(m_hList), 0);
        ForceEnd();
    }

    ts::HeldLock held(ts::lockMutex);
    ASSERT_TRUE(held.IsHeld());
    StartDialog();
    HCURSOR hCursor = nullptr;
    OnDialog([&](CMainDlg&) {
        SendMessageA(m_hDlg, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hList), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        hCursor = GetCursor();
    });
    EXPECT_EQ(hCursor, LoadCursorA(nullptr, IDC_WAIT));
    for (int nId : {IDC_FILELIST, IDC_ADD, IDOK, IDC_SHOWPATH})
        EXPECT_FALSE(gui::IsEnabled(Control(nId))) << nId;
    EXPECT_TRUE(gui::IsEnabled(Control(IDCANCEL)));

    ASSERT_NE(gui::WaitForMessageBox(UiThreadId(), kPendingListWaitMs + 10000), nullptr);
    AcknowledgeMessage(Text(guitest::kListBusy), IDI_WARNING);
    EXPECT_EQ(gui::ItemCount(m_hList), 0);
    EXPECT_TRUE(gui::IsEnabled(Control(IDC_ADD)));
    EXPECT_FALSE(gui::IsEnabled(Control(IDOK)));
    std::string value, backup;
    ASSERT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, value));
    EXPECT_EQ(value, original);
    EXPECT_FALSE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue, backup));
}

// Question 14's Yes takes off the system's list what the window loaded, while another program registers pairs with
// MoveFileEx (which knows nothing of the program's lock): every pair of the other program stays, once, in order.
// A round whose other program Wine ended early is run again.
TEST_F(StartupTest, Question14YesKeepsWhatAnotherProgramRegistersMeanwhile)
{
    const int kLoaded = 300, kRegistered = 1000;
    ts::TempFolder folder;
    guitest::PendingPairs pairs;
    for (int i = 0; i < kLoaded; ++i)
    {
        pairs.push_back({folder / ("loaded" + std::to_string(i) + ".txt"), ""});
        ts::WriteFile(pairs.back().first, "x");
    }
    DWORD dwFailed = ~0u;
    for (int nTry = 0; nTry < 3 && dwFailed != 0; ++nTry)
    {
        ts::ClearPendingValues();
        WritePending(pairs);
        StartDialog();
        ASSERT_EQ(gui::ItemCount(m_hList), kLoaded);
        dwFailed = ts::RegisterMeanwhile(folder.Path(), kRegistered, [&] {
            AnswerQuestion(Text(kPendingQuestion), IDYES);
            ExpectNoMessageBox();
        });
    }
    ASSERT_EQ(dwFailed, 0u);
    EXPECT_TRUE(ts::ReadPendingPairs() == ts::RegisteredPairs(folder.Path(), kRegistered))
        << "each of the other program's pairs once, in order, and no loaded one";
    EXPECT_EQ(gui::ItemCount(m_hList), kLoaded);
}

TEST_F(StartupTest, OptionsAreReadAtStartAndWrittenBackAtDestroy)
{
    // One option at a time, so that a value read into the wrong box shows.
    for (const Options& stored : {Options{1, 0, 0}, Options{0, 1, 0}, Options{0, 0, 1}})
    {
        SCOPED_TRACE(testing::PrintToString(stored));
        WriteOptions(stored);
        StartDialog();
        EXPECT_EQ(gui::IsChecked(Control(IDC_SHOWPATH)), stored.nShowPath == 1);
        EXPECT_EQ(gui::IsChecked(Control(IDC_DOWNGRADE)), stored.nDowngrade == 1);
        EXPECT_EQ(gui::IsChecked(Control(IDC_AUTOCLOSE)), stored.nAutoClose == 1);
        // Overwritten now, so that only the dialog's own writing can bring the values back.
        WriteOptions(Options{7, 7, 7});
        gui::Click(Control(IDCANCEL));
        EXPECT_EQ(WaitForEnd(), IDCANCEL);
        EXPECT_EQ(ReadOptions(), stored);
        ForceEnd();
    }

    // Absent values read as 0; each box clicked stores its new state, and the next start shows it.
    WriteOptions(Options());
    StartDialog();
    for (int nId : {IDC_SHOWPATH, IDC_DOWNGRADE, IDC_AUTOCLOSE})
    {
        EXPECT_FALSE(gui::IsChecked(Control(nId)));
        gui::Click(Control(nId));
    }
    ASSERT_TRUE(Ui().Sync());
    gui::Click(Control(IDCANCEL));
    EXPECT_EQ(WaitForEnd(), IDCANCEL);
    EXPECT_EQ(ReadOptions(), (Options{1, 1, 1}));
    ForceEnd();

    StartDialog();
    for (int nId : {IDC_SHOWPATH, IDC_DOWNGRADE, IDC_AUTOCLOSE})
        EXPECT_TRUE(gui::IsChecked(Control(nId)));
    gui::Click(Control(IDC_DOWNGRADE));
    ASSERT_TRUE(Ui().Sync());
    gui::Click(Control(IDCANCEL));
    EXPECT_EQ(WaitForEnd(), IDCANCEL);
    EXPECT_EQ(ReadOptions(), (Options{1, 0, 1}));
}
} // namespace

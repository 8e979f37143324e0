// The main dialog's start-up: the system's pending operations, question 14, and the three options.
#include "tests/gui/MainDlgFixture.h"

#include "engine/PendingRegistry.h"
#include "framework/Strings.h"
#include "resource.h"

using guitest::Options;
using guitest::Text;
using gui::Row;
using guitest::kPendingQuestion;

namespace
{
// Starts the main dialog over prepared registry values and checks what it shows, what it writes
// back and what it leaves alone on disk. The tests write the pending list or the options before
// StartDialog, because the dialog reads them while it starts; where a list is pending, question 14
// is answered before the rows are read. A test that starts several dialogs ends each with ForceEnd
// before the next. PendingLoaded asks the dialog object itself; the other checks go through
// controls, registry and files.
struct StartupTest : guitest::MainDlgTest
{
    bool PendingLoaded()
    {
        // -1 is neither answer, so true comes back only when the callback has run and the dialog
        // has said yes.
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
        // This folder exists so that only the missing source can be why gone.txt makes no row.
        ts::MakeFolder(folder / "other");
        // Each file holds its own name: had zeta.tmp replaced app.dll, app.dll would read
        // "zeta.tmp" below.
        for (const char* pszName : {"zeta.tmp", "app.dll", "old.txt", "alpha.txt"})
            ts::WriteFile(folder / pszName, pszName);
        // Pairs in an order no sorting gives; the one whose source has gone makes no row.
        guitest::PendingPairs pairs = {{folder / "zeta.tmp", folder / "app.dll"},
                                       {folder / "old.txt", ""},
                                       {folder / "gone.txt", folder / "other\\gone.txt"},
                                       {folder / "alpha.txt", folder / "other\\alpha.txt"}};
        WritePending(pairs);
        // All four pairs, so the comparisons below also demand that the pair of gone.txt, which
        // has no row, survives either answer.
        std::string original = PendingData(pairs);

        StartDialog();
        AnswerQuestion(Text(kPendingQuestion), nAnswer);
        ExpectNoMessageBox();

        // The rows are the same for both answers; only the registry differs. An empty target,
        // which means deletion, shows as a text of its own.
        std::vector<Row> expected = {{"zeta.tmp", folder / "app.dll", 0, 0, false},
                                     {"old.txt", Text("<无>"), 0, 0, false},
                                     {"alpha.txt", folder / "other\\alpha.txt", 0, 0, false}};
        EXPECT_EQ(gui::ReadRows(m_hList), expected);
        EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));
        EXPECT_TRUE(PendingLoaded());

        std::string value, backup;
        bool bValue = ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, value);
        bool bBackup = ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue, backup);
        // Yes moves the list: the pending value goes and the backup holds it unchanged. No leaves
        // the value and makes no backup.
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
        // The dialog ends before its folder and values go, so that the next round meets nothing of
        // this one.
        ForceEnd();
        ts::ClearPendingValues();
    }
}

// Three operations are pending: delete the Hangul file, delete old.txt, rename source.txt to the
// Hangul name. Only old.txt can be shown as a row, so Yes has to split the list: the backup takes
// all six strings, the pending value keeps the four that no row stands for.
TEST_F(StartupTest, Question14YesAndApplyKeepPendingWhatTheCodePageCannotSpell)
{
    ts::TempFolder folder;
    std::wstring hangul = ts::Wide(folder.Path()) + L"\\\uD55C\uAE00.txt";
    // Under the program's UTF-8 every such name is spelled (gui_add_names shows it); gui_startup_936 runs this.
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
    // ANSI registry calls would lose the Hangul on such a code page, hence the wide helpers here
    // and below.
    ts::WriteWideValue(kPendingValue, REG_MULTI_SZ, original);

    StartDialog();
    AnswerQuestion(Text(kPendingQuestion), IDYES);
    ExpectNoMessageBox();
    EXPECT_EQ(gui::ReadRows(m_hList), (std::vector<Row>{{"old.txt", Text("<无>"), 0, 0, false}}));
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
    // One file, not three: the two operations kept back are neither run nor counted.
    AcknowledgeMessage(Text("1 文件成功处理。"), IDI_INFORMATION);
    ExpectNoMessageBox();
    EXPECT_FALSE(ts::Exists(old));
    ASSERT_TRUE(ts::ReadWideValue(kPendingValue, value));
    EXPECT_TRUE(value == unspellable) << ::testing::PrintToString(value);
    ASSERT_TRUE(ts::ReadWideValue(kPendingBackupValue, backup));
    EXPECT_TRUE(backup == original);
    EXPECT_NE(GetFileAttributesW(hangul.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ts::ReadFile(source), "source.txt");
    ForceEnd();
    ts::ClearPendingValues();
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
        // 7 is no state of these boxes, so a 7 left here is an option the dialog did not write
        // while closing.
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
    // The clicks have to be handled before Close is pressed, or the values written might miss one.
    ASSERT_TRUE(Ui().Sync());
    gui::Click(Control(IDCANCEL));
    EXPECT_EQ(WaitForEnd(), IDCANCEL);
    EXPECT_EQ(ReadOptions(), (Options{1, 1, 1}));
    ForceEnd();

    StartDialog();
    for (int nId : {IDC_SHOWPATH, IDC_DOWNGRADE, IDC_AUTOCLOSE})
        EXPECT_TRUE(gui::IsChecked(Control(nId)));
    // Clearing one box of three shows that a 0 is stored too, and that the other two keep their 1.
    gui::Click(Control(IDC_DOWNGRADE));
    ASSERT_TRUE(Ui().Sync());
    gui::Click(Control(IDCANCEL));
    EXPECT_EQ(WaitForEnd(), IDCANCEL);
    EXPECT_EQ(ReadOptions(), (Options{1, 0, 1}));
}
} // namespace

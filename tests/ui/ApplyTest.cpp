// Apply: rows run in order, the summary and the restart question, the system's list rewritten, the
// protected-file question, AutoClose, Clear list, and the log file with its name and date line.
#include "tests/ui/MainDlgFixture.h"

#include "engine/PendingRegistry.h"
#include "resource.h"

#include <regex>

using gui::Row;
using guitest::Text;
using guitest::kPendingQuestion;
using guitest::kRemoveQuestion;

namespace
{
const char kRestartQuestion[] = "系统需要重新启动来完成操作。你想现在重新启动吗？";
const char kCloseToAvoidRestart[] = "关闭以下程序后再次“应用”，就不必重新启动：";
const char kHeldBy[] = "正在使用它的进程：";
const char kProtectedQuestion[] = "一些将被处理的文件被系统保护。请求行为不能完成。你确定继续吗？";

// Statuses as the list and the log show them.
const char kReplaced[] = "成功替换";
const char kDeleted[] = "成功删除";
const char kNoDowngrade[] = "不允许降级";
const char kDelayed[] = "文件正被使用，操作延迟";

enum Overlay
{
    overlayNone = 0,
    overlayDone = 1,
    overlayFailed = 2,
    overlayNewerKept = 3,
    overlayWaiting = 4,
};

std::string NotFound()
{
    return ts::SystemErrorText(ERROR_FILE_NOT_FOUND);
}

ULONGLONG Seconds(const SYSTEMTIME& time)
{
    FILETIME ft;
    if (!SystemTimeToFileTime(&time, &ft))
        return 0;
    return ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000000;
}

// The C locale's long date and time of a moment within the last minute, its weekday matching its date.
void ExpectRecentDateLine(const std::string& line)
{
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex("([A-Z][a-z]+), ([A-Z][a-z]+) (\\d\\d), (\\d{4}) "
                                                     "(\\d\\d):(\\d\\d):(\\d\\d)")))
        << "not the long date and time: \"" << line << "\"";
    SYSTEMTIME time = {};
    for (WORD i = 0; i < 12; ++i)
    {
        if (m[2] == kMonths[i])
            time.wMonth = i + 1;
    }
    ASSERT_NE(time.wMonth, 0) << "month " << m[2];
    time.wDay = static_cast<WORD>(std::stoi(m[3]));
    time.wYear = static_cast<WORD>(std::stoi(m[4]));
    time.wHour = static_cast<WORD>(std::stoi(m[5]));
    time.wMinute = static_cast<WORD>(std::stoi(m[6]));
    time.wSecond = static_cast<WORD>(std::stoi(m[7]));
    // The system works out the weekday of the date.
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&time, &ft)) << line;
    SYSTEMTIME check;
    FileTimeToSystemTime(&ft, &check);
    EXPECT_EQ(m[1], kDays[check.wDayOfWeek]);

    SYSTEMTIME now;
    GetLocalTime(&now);
    ULONGLONG nNow = Seconds(now), nLogged = Seconds(time);
    EXPECT_LE(nLogged, nNow);
    EXPECT_LE(nNow - nLogged, 60u) << "the date line is not the time of the Apply";
}

// One row's lines in the log; the status as the program writes it, in the ANSI code page.
struct LogBlock
{
    std::string path;
    std::string status;
    // The processes that keep the row, where Apply names them.
    std::string holders;
};

// "holder.exe (<id>)", as Apply names the holder of a file.
std::string HolderOf(const ts::HeldFile& held)
{
    return "holder.exe (" + std::to_string(held.ProcessId()) + ")";
}

struct ApplyTest : guitest::MainDlgTest
{
    ts::TempFolder m_folder;

    std::string Path(const char* pszName) { return m_folder / pszName; }

    void CopyFixture(const char* pszDll, const char* pszName)
    {
        ASSERT_TRUE(CopyFileA(ts::HelperPath(pszDll).c_str(), Path(pszName).c_str(), FALSE)) << pszDll;
    }

    // Starts the dialog with these pairs loaded from the system, leaving the system's list as it is.
    void StartWithPending(const guitest::PendingPairs& pairs)
    {
        WritePending(pairs);
        StartDialog();
        AnswerQuestion(Text(kPendingQuestion), IDNO);
        ASSERT_EQ(gui::ItemCount(m_hList), static_cast<int>(pairs.size()));
    }

    void ExpectLog(const std::vector<LogBlock>& blocks)
    {
        std::string log = ReadLog();
        size_t nLineEnd = log.find("\r\n");
        ASSERT_NE(nLineEnd, std::string::npos) << "no log: " << LogPath();
        std::string date = log.substr(0, nLineEnd);
        ExpectRecentDateLine(date);
        std::string expected = date + "\r\n\r\n";
        for (const LogBlock& block : blocks)
            expected += block.path + "\r\n" + Text("状态：") + " " + block.status + "\r\n" +
                        (block.holders.empty() ? "" : Text(kHeldBy) + block.holders + "\r\n") + "\r\n";
        EXPECT_EQ(log, expected);
    }

    std::pair<int, int> Flags()
    {
        std::pair<int, int> flags(-1, -1);
        OnDialog([&](CMainDlg& dlg) { flags = {DialogTestAccess::IsApplied(dlg), DialogTestAccess::IsPendingLoaded(dlg)}; });
        return flags;
    }
};

TEST_F(ApplyTest, RunsEveryRowReportsAndRegistersOnlyTheDelayedOneAgain)
{
    ts::WriteFile(Path("new.txt"), "new");
    ts::WriteFile(Path("target.txt"), "old");
    ts::WriteFile(Path("obsolete.txt"), "obsolete");
    ts::WriteFile(Path("gone.txt"), "gone");
    ts::WriteFile(Path("kept.txt"), "kept");
    CopyFixture("ver_1_0_0_0.dll", "older.dll");
    CopyFixture("ver_2_0_0_0.dll", "newer.dll");
    ts::WriteFile(Path("update.txt"), "update");
    ts::WriteFile(Path("held.txt"), "held");
    std::string newer = ts::ReadFile(Path("newer.dll"));
    ts::HeldFile held(Path("held.txt"));
    ASSERT_TRUE(held.IsHeld());
    guitest::PendingPairs pairs = {{Path("new.txt"), Path("target.txt")},
                                   {Path("obsolete.txt"), ""},
                                   {Path("gone.txt"), Path("kept.txt")},
                                   {Path("older.dll"), Path("newer.dll")},
                                   {Path("update.txt"), Path("held.txt")}};
    StartWithPending(pairs);
    // The question names the program that keeps the delayed row.
    const std::string restartQuestion = Text(kRestartQuestion) + "\n\n" + Text(kCloseToAvoidRestart) + HolderOf(held);
    // A source that goes after start-up fails at Apply.
    ASSERT_TRUE(DeleteFileA(Path("gone.txt").c_str()));

    gui::Click(Control(IDOK));
    // No second Apply, add or close can start from the boxes' message loops.
    for (int nBox = 0; nBox < 2; ++nBox)
    {
        ASSERT_NE(gui::WaitForMessageBox(UiThreadId()), nullptr);
        for (int nId : {IDC_ADD, IDOK, IDCANCEL})
            EXPECT_FALSE(gui::IsEnabled(Control(nId))) << "button " << nId << " while box " << nBox << " shows";
        if (nBox == 0)
            AcknowledgeMessage(Text("2 文件已成功被处理且 2 失败。"), IDI_ERROR);
        else
            AnswerQuestion(restartQuestion, IDNO);
    }
    ExpectNoMessageBox();

    std::string none = Text("<无>");
    std::vector<Row> rows = {{"new.txt", Path("target.txt"), 0, overlayDone, false},
                             {"obsolete.txt", none, 1, overlayDone, false},
                             {"gone.txt", Path("kept.txt"), 0, overlayFailed, false},
                             {"older.dll", Path("newer.dll"), 0, overlayNewerKept, false},
                             {"update.txt", Path("held.txt"), 0, overlayWaiting, false}};
    EXPECT_EQ(gui::ReadRows(m_hList), rows);
    EXPECT_EQ(ts::ReadFile(Path("target.txt")), "new");
    EXPECT_FALSE(ts::Exists(Path("new.txt"))) << "a pending replace moves its source over the target, as the restart";
    EXPECT_FALSE(ts::Exists(Path("obsolete.txt")));
    EXPECT_EQ(ts::ReadFile(Path("kept.txt")), "kept");
    EXPECT_EQ(ts::ReadFile(Path("newer.dll")), newer);

    std::vector<std::string> delayed = {"\\??\\" + Path("update.txt"), "!\\??\\" + Path("held.txt")};
    EXPECT_EQ(ts::ReadPendingPairs(), delayed);
    std::string backup;
    ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue, backup);
    EXPECT_EQ(backup, PendingData(pairs));

    EXPECT_TRUE(gui::IsEnabled(Control(IDC_ADD)));
    EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));
    EXPECT_TRUE(gui::IsEnabled(Control(IDCANCEL)));
    EXPECT_EQ(Flags(), std::make_pair(1, 0));
    std::vector<LogBlock> log = {{Path("target.txt"), Text(kReplaced)},
                                 {Path("obsolete.txt"), Text(kDeleted)},
                                 {Path("kept.txt"), NotFound()},
                                 {Path("newer.dll"), Text(kNoDowngrade)},
                                 {Path("held.txt"), Text(kDelayed), HolderOf(held)}};
    ExpectLog(log);

    // Done rows stay done; the others run again, and the held one is registered afresh, not twice.
    gui::Click(Control(IDOK));
    AcknowledgeMessage(Text("0 文件已成功被处理且 2 失败。"), IDI_ERROR);
    AnswerQuestion(restartQuestion, IDNO);
    ExpectNoMessageBox();
    EXPECT_EQ(gui::ReadRows(m_hList), rows);
    EXPECT_EQ(ts::ReadPendingPairs(), delayed);
    ExpectLog(log);
}

TEST_F(ApplyTest, OperationsOntoThemselvesFailAndAreNotRegisteredAgain)
{
    ts::WriteFile(Path("held.txt"), "held");
    ts::WriteFile(Path("f.txt"), "f");
    ts::HeldFile hold(Path("held.txt"));
    ASSERT_TRUE(hold.IsHeld());
    StartWithPending({{Path("held.txt"), Path("held.txt")}, {Path("f.txt"), Path(".\\f.txt")}});

    gui::Click(Control(IDOK));
    AcknowledgeMessage(Text("0 文件已成功被处理且 2 失败。"), IDI_ERROR);
    ExpectNoMessageBox();
    std::string value;
    EXPECT_FALSE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, value));
    hold.Release();
    EXPECT_EQ(ts::ReadFile(Path("held.txt")), "held");
    EXPECT_EQ(ts::ReadFile(Path("f.txt")), "f");
    std::string refused = ts::SystemErrorText(ERROR_INVALID_PARAMETER);
    ExpectLog({{Path("held.txt"), refused}, {Path(".\\f.txt"), refused}});
}

TEST_F(ApplyTest, WithEveryLoadedRowRemovedClearsTheSystemListWithoutAWord)
{
    ts::WriteFile(Path("a.txt"), "a");
    ts::WriteFile(Path("b.txt"), "b");
    guitest::PendingPairs pairs = {{Path("a.txt"), ""}, {Path("b.txt"), Path("c.txt")}};
    StartWithPending(pairs);
    gui::PostCommand(m_hDlg, ID_SELECT_ALL);
    gui::PostCommand(m_hDlg, ID_REMOVE);
    AnswerQuestion(Text(kRemoveQuestion), IDYES);
    ASSERT_EQ(gui::ItemCount(m_hList), 0);
    ASSERT_TRUE(gui::IsEnabled(Control(IDOK)));

    gui::Click(Control(IDOK));
    ExpectNoMessageBox();
    EXPECT_EQ(gui::ItemCount(m_hList), 0);
    EXPECT_FALSE(gui::IsEnabled(Control(IDOK)));
    EXPECT_TRUE(gui::IsEnabled(Control(IDC_ADD)));
    EXPECT_TRUE(gui::IsEnabled(Control(IDCANCEL)));
    // Under load the focus can arrive a moment after the run has ended.
    EXPECT_TRUE(gui::WaitFor([&] { return gui::FocusOf(UiThreadId()) == Control(IDCANCEL); }))
        << "the focus is on " << gui::FocusOf(UiThreadId());
    std::string value, backup;
    EXPECT_FALSE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, value));
    ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue, backup);
    EXPECT_EQ(backup, PendingData(pairs));
    EXPECT_TRUE(ts::Exists(Path("a.txt")));
    ExpectLog({});
}

// Apply while another process holds the system's list waits with the window alive; Close ends the wait, not the
// window, and nothing has run. Once the list is free, Apply runs.
TEST_F(ApplyTest, CloseEndsAWaitForAHeldListAndNothingRuns)
{
    ts::WriteFile(Path("a.txt"), "a");
    guitest::PendingPairs pairs = {{Path("a.txt"), ""}};
    StartWithPending(pairs);
    {
        ts::HeldLock held(ts::lockMutex);
        ASSERT_TRUE(held.IsHeld());
        gui::Click(Control(IDOK));
        ASSERT_TRUE(gui::WaitFor([&] { return !gui::IsEnabled(Control(IDC_ADD)); })) << "no wait began";
        // The wait takes its next message once every control is disabled.
        ASSERT_TRUE(Ui().Sync());
        EXPECT_FALSE(gui::IsEnabled(Control(IDOK)));
        EXPECT_TRUE(gui::IsEnabled(Control(IDCANCEL)));
        gui::Click(Control(IDCANCEL));
        AcknowledgeMessage(Text(guitest::kListBusy), IDI_WARNING);
        ExpectNoMessageBox();
        EXPECT_TRUE(Ui().IsRunning()) << "the window closed";
        EXPECT_TRUE(ts::Exists(Path("a.txt")));
        EXPECT_EQ(gui::ReadItemState(m_hList, 0).nOverlay, overlayNone);
        EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));
        std::string value;
        ASSERT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, value));
        EXPECT_EQ(value, PendingData(pairs));
    }
    gui::Click(Control(IDOK));
    AcknowledgeMessage(Text("1 文件成功处理。"), IDI_INFORMATION);
    EXPECT_FALSE(ts::Exists(Path("a.txt")));
}

namespace
{
// As root, Wine never refuses to write a value of the Session Manager key; the stand-in refuses as Windows does
// a user without the rights.
LONG WINAPI RefusingSetValue(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD)
{
    return ERROR_ACCESS_DENIED;
}
} // namespace

// A system list that cannot be backed up and written back stays as it was: question 14's Yes says so, and Apply
// runs nothing, since what its rows register would stand in the list twice.
TEST_F(ApplyTest, AListThatCannotBeWrittenBackStaysAndNothingRuns)
{
    ts::WriteFile(Path("a.txt"), "a");
    guitest::PendingPairs pairs = {{Path("a.txt"), ""}};
    WritePending(pairs);
    ts::SystemCallOverride<decltype(CSystemCalls::pfnRegSetValueExW)> setValue(&CSystemCalls::pfnRegSetValueExW,
                                                                              RefusingSetValue);
    StartDialog();
    AnswerQuestion(Text(kPendingQuestion), IDYES);
    std::string refused = Text(guitest::kListNotCleared) + ts::SystemErrorText(ERROR_ACCESS_DENIED);
    AcknowledgeMessage(refused, IDI_ERROR);
    gui::Click(Control(IDOK));
    AcknowledgeMessage(refused, IDI_ERROR);
    ExpectNoMessageBox();

    EXPECT_TRUE(ts::Exists(Path("a.txt")));
    EXPECT_EQ(gui::ReadItemState(m_hList, 0).nOverlay, overlayNone);
    std::string value, backup;
    ASSERT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, value));
    EXPECT_EQ(value, PendingData(pairs));
    EXPECT_FALSE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue, backup));
}

TEST_F(ApplyTest, ProtectedQuestionAnsweredNoChangesNothingAndIsAskedOnce)
{
    for (const char* pszName : {"a.txt", "a-target.txt", "b.txt", "b-target.txt"})
        ts::WriteFile(Path(pszName), pszName);
    // Only what the service reports: the first row's target and the second row's source.
    SetProtected({Path("a-target.txt"), Path("b.txt")});
    guitest::PendingPairs pairs = {{Path("a.txt"), Path("a-target.txt")}, {Path("b.txt"), Path("b-target.txt")}};
    StartWithPending(pairs);
    ts::WriteFile(LogPath(), "the log of an earlier Apply\r\n");

    std::vector<Row> rows = gui::ReadRows(m_hList);
    std::pair<int, int> flags = Flags();
    gui::Click(Control(IDOK));
    AnswerQuestion(Text(kProtectedQuestion), IDNO);
    ExpectNoMessageBox();
    EXPECT_EQ(gui::ReadRows(m_hList), rows);
    EXPECT_EQ(Flags(), flags);
    std::string value, backup;
    EXPECT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, value));
    EXPECT_EQ(value, PendingData(pairs));
    EXPECT_FALSE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue, backup));
    for (const char* pszName : {"a.txt", "a-target.txt", "b.txt", "b-target.txt"})
        EXPECT_EQ(ts::ReadFile(Path(pszName)), pszName);
    EXPECT_EQ(ts::ReadFile(LogPath()), "the log of an earlier Apply\r\n");
    for (int nId : {IDC_ADD, IDOK, IDCANCEL})
        EXPECT_TRUE(gui::IsEnabled(Control(nId))) << nId;

    // Yes: one question for both protected rows, then the run.
    gui::Click(Control(IDOK));
    AnswerQuestion(Text(kProtectedQuestion), IDYES);
    AcknowledgeMessage(Text("2 文件成功处理。"), IDI_INFORMATION);
    ExpectNoMessageBox();
    EXPECT_EQ(ts::ReadFile(Path("a-target.txt")), "a.txt");
    std::vector<LogBlock> log = {{Path("a-target.txt"), Text(kReplaced)}, {Path("b-target.txt"), Text(kReplaced)}};
    ExpectLog(log);

    // Done rows are not looked at, so a list of only done rows asks nothing, runs nothing and still logs. A pair
    // that another run registered since the start-up was never the window's: it stays pending.
    EXPECT_FALSE(ts::Exists(Path("a.txt"))) << "a pending replace moves its source over the target, as the restart";
    ts::WriteFile(LogPath(), "");
    ts::WriteFile(Path("c.txt"), "c.txt");
    WritePending({{Path("c.txt"), ""}});
    gui::Click(Control(IDOK));
    ExpectNoMessageBox();
    EXPECT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, value));
    EXPECT_EQ(value, PendingData({{Path("c.txt"), ""}}));
    EXPECT_TRUE(ts::Exists(Path("c.txt")));
    ExpectLog(log);
}

TEST_F(ApplyTest, AutoCloseEndsTheDialogWithOkOnceTheLogIsWritten)
{
    WriteOptions({0, 1, 1});
    CopyFixture("ver_1_0_0_0.dll", "older.dll");
    CopyFixture("ver_2_0_0_0.dll", "newer.dll");
    ts::WriteFile(Path("missing.txt"), "missing");
    StartWithPending({{Path("older.dll"), Path("newer.dll")}, {Path("missing.txt"), ""}});
    ASSERT_TRUE(gui::IsChecked(Control(IDC_AUTOCLOSE)));
    ASSERT_TRUE(gui::IsChecked(Control(IDC_DOWNGRADE)));
    ASSERT_TRUE(DeleteFileA(Path("missing.txt").c_str()));
    gui::Click(Control(IDC_SHOWPATH));

    // With Downgrade set the older version goes over the newer one; a failed row does not stop the close.
    gui::Click(Control(IDOK));
    AcknowledgeMessage(Text("1 文件已成功被处理且 1 失败。"), IDI_ERROR);
    EXPECT_EQ(WaitForEnd(), IDOK);
    EXPECT_EQ(ts::ReadFile(Path("newer.dll")), ts::ReadFile(ts::HelperPath("ver_1_0_0_0.dll")));
    ExpectLog({{Path("newer.dll"), Text(kReplaced)}, {Path("missing.txt"), NotFound()}});
    EXPECT_EQ(ReadOptions(), (guitest::Options{1, 1, 1}));
}

TEST_F(ApplyTest, ClearListRemovesOnlyTheDoneRows)
{
    ts::WriteFile(Path("new.txt"), "new");
    ts::WriteFile(Path("target.txt"), "old");
    ts::WriteFile(Path("obsolete.txt"), "obsolete");
    ts::WriteFile(Path("gone.txt"), "gone");
    StartWithPending({{Path("new.txt"), Path("target.txt")}, {Path("obsolete.txt"), ""}, {Path("gone.txt"), ""}});
    ASSERT_TRUE(DeleteFileA(Path("gone.txt").c_str()));
    gui::Click(Control(IDOK));
    AcknowledgeMessage(Text("2 文件已成功被处理且 1 失败。"), IDI_ERROR);
    ExpectNoMessageBox();
    std::string added = Path("added.txt");
    ts::WriteFile(added, "added");
    OnDialog([&](CMainDlg& dlg) { DialogTestAccess::Add(dlg).AddEntry(added.c_str(), nullptr); });

    std::vector<Row> left = {{"gone.txt", Text("<无>"), 0, overlayFailed, false},
                             {"added.txt", Text("<无>"), 0, overlayNone, false}};
    for (int nRound = 0; nRound < 2; ++nRound)
    {
        SCOPED_TRACE(nRound == 0 ? "first clear" : "nothing left to clear");
        gui::PostCommand(m_hDlg, ID_CLEAR_LIST);
        ExpectNoMessageBox();
        EXPECT_EQ(gui::ReadRows(m_hList), left);
        EXPECT_TRUE(gui::IsEnabled(Control(IDOK)));
    }
}

TEST(LogFileName, IsTheExecutablesPathWithLogForExe)
{
    const struct
    {
        const char* pszExe;
        const char* pszLog;
    } cases[] = {
        {"D:\\Tools\\tool.exe", "D:\\Tools\\tool.log"},
        // No lower-case ".exe": never the executable itself.
        {"C:\\T\\TRIVALEN.EXE", "C:\\T\\TRIVALEN.EXE.log"},
        {"C:\\T\\tool", "C:\\T\\tool.log"},
        // Every ".exe" changes, also one in a folder name.
        {"C:\\bin.exe\\tool.exe", "C:\\bin.log\\tool.log"},
        {"C:\\T\\setup.exe.exe", "C:\\T\\setup.log.log"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetLogFilePath(c.pszExe), c.pszLog) << c.pszExe;
        EXPECT_NE(GetLogFilePath(c.pszExe), c.pszExe);
    }
}

TEST(LogDateLine, IsTheCLocalesLongDateAndTime)
{
    const struct
    {
        SYSTEMTIME time;  // year, month, weekday, day, hour, minute, second, milliseconds
        const char* pszLine;
    } cases[] = {
        {{2004, 3, 5, 5, 9, 7, 3, 0}, "Friday, March 05, 2004 09:07:03"},
        {{1999, 12, 5, 31, 23, 59, 59, 999}, "Friday, December 31, 1999 23:59:59"},
        {{2023, 9, 3, 27, 0, 0, 0, 0}, "Wednesday, September 27, 2023 00:00:00"},
        {{2024, 1, 0, 7, 12, 30, 5, 0}, "Sunday, January 07, 2024 12:30:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogDate(c.time), c.pszLine);
}
} // namespace

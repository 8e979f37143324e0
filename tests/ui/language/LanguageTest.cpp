// The main window's main paths in the user's language: run under an English locale, where every text is English,
// and under a Chinese one, where the Chinese texts are those of before, with the UTF-8 code page and with 936.
#include "tests/ui/MainDlgFixture.h"

#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"

#include <regex>

using guitest::Text;

namespace
{
// One text in both languages; the Chinese one in UTF-8, as this source spells it.
struct Texts
{
    // Returned by InLanguage without any conversion, so it has to stay ASCII to be right under
    // every code page.
    const char* pszEnglish;
    const char* pszChinese;
};

// The choice hangs on TRIVALEN_TEST_CHINESE and not on the language the program picked, so a wrong
// pick by the program shows up as a difference in the texts.
std::string InLanguage(const Texts& texts)
{
    return TRIVALEN_TEST_CHINESE ? Text(texts.pszChinese) : texts.pszEnglish;
}

// Compared whole with the text of the message box, so a change of wording in the resources has to
// be made here as well.
const Texts kPendingQuestion = {
    "Some files are already marked in the system for a delayed rename or delete. Do you want to remove them "
    "from the system's list?",
    "一些文件已被标记为延迟重命名或从系统中取消更正。你确定要从系统列表中移除它们吗？"};
const Texts kRestartQuestion = {
    "The system must be restarted to complete the operation. Do you want to restart now?",
    "系统需要重新启动来完成操作。你想现在重新启动吗？"};
// The program's name follows directly, so the English text ends in a space, while the Chinese one
// ends in a full-width colon and needs none.
const Texts kCloseToAvoidRestart = {"To finish without a restart, close these programs and press Apply again: ",
                                    "关闭以下程序后再次“应用”，就不必重新启动："};
const Texts kHeldBy = {"In use by: ", "正在使用它的进程："};
// The counts belong to the three rows of the test below: one replaced, one failed, and the delayed
// one counted in neither.
const Texts kSummary = {"1 file(s) were processed successfully and 1 failed.", "1 文件已成功被处理且 1 失败。"};
const Texts kNoTarget = {"<none>", "<无>"};
const Texts kStatusLabel = {"Status:", "状态："};
const Texts kReplaced = {"Replaced successfully", "成功替换"};
const Texts kDelayed = {"File in use, operation delayed", "文件正被使用，操作延迟"};
const Texts kNotProcessed = {"Not processed", "没有处理"};
// The target comes first and the source second, in both languages; the calls of FormatString below
// pass them in that order.
const Texts kReplaceTip = {"Replace:\n%s\nwith:\n%s", "替换：\n%s\n用：\n%s"};
const Texts kQuitQuestion = {"Are you sure you want to quit?", "你确定要退出吗？"};
const Texts kApply = {"&Apply", "应用(&A)"};

// The message carries a pointer to a local structure, which works because the list belongs to a
// window of this same process.
std::string ColumnTitle(HWND hList, int nColumn)
{
    char sz[128] = "";
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT;
    column.pszText = sz;
    column.cchTextMax = sizeof(sz);
    SendMessageA(hList, LVM_GETCOLUMNA, nColumn, reinterpret_cast<LPARAM>(&column));
    return sz;
}

// A text longer than 511 bytes comes back cut.
std::string WindowText(HWND hWnd)
{
    char sz[512] = "";
    GetWindowTextA(hWnd, sz, sizeof(sz));
    return sz;
}

struct LanguageTest : guitest::MainDlgTest
{
    ts::TempFolder m_folder;
};

TEST_F(LanguageTest, MainWindowShowsItsTextsInTheLanguageOfTheCodePage)
{
    // The surroundings are checked first: under another code page or language every comparison
    // below would fail without telling why.
    ASSERT_EQ(GetACP(), static_cast<UINT>(TRIVALEN_TEST_CODEPAGE));
    ASSERT_EQ(PRIMARYLANGID(AfxGetResourceLanguage()), TRIVALEN_TEST_CHINESE ? LANG_CHINESE : LANG_ENGLISH);
    StartDialog();
    const struct
    {
        int nId;
        Texts texts;
    } controls[] = {
        {IDC_SHOWPATH, {"Sho&w source path", "显示源路径(&W)"}},
        {IDC_DOWNGRADE, {"All&ow downgrade", "允许降级(&O)"}},
        {IDC_AUTOCLOSE, {"Close whe&n done", "自动关闭(&U)"}},
        {IDC_ADD, {"A&dd", "添加(&D)"}},
        {IDOK, kApply},
        {IDC_ABOUT, {"A&bout...", "关于(&B)..."}},
        {IDCANCEL, {"&Close", "关闭(&C)"}},
        {IDC_LINK, {"Maruk Feltin", "Maruk Feltin"}},
    };
    for (const auto& control : controls)
        EXPECT_EQ(WindowText(Control(control.nId)), InLanguage(control.texts)) << control.nId;
    // The labels without a number of their own, in the order of the template.
    std::vector<std::string> labels;
    // These labels share one number, so GetDlgItem could not tell them apart; walking the siblings
    // reaches each. Controls with an empty text are passed over.
    for (HWND h = GetWindow(m_hDlg, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
    {
        if (GetDlgCtrlID(h) == IDC_STATIC && !WindowText(h).empty())
            labels.push_back(WindowText(h));
    }
    std::vector<std::string> expected = {InLanguage({"Rep&lace files that are in use:", "替换正在被使用的文件(&L)："}),
                                         InLanguage({"Free software; feel free to pass it on.", "免费软件，欢迎传播。"})};
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(ColumnTitle(m_hList, 0), InLanguage({"Source", "源"}));
    EXPECT_EQ(ColumnTitle(m_hList, 1), InLanguage({"Target", "目标"}));
    EXPECT_EQ(WindowText(m_hDlg), "Trivalen");
}

// Three pending operations are loaded as rows and applied, each with another outcome: row 0 is
// replaced, row 1 fails and row 2 is delayed. The tips, the message boxes and the log are then
// compared for these outcomes.
TEST_F(LanguageTest, PendingQuestionSummaryRestartQuestionTipAndLogSpeakTheLanguage)
{
    ts::WriteFile(m_folder / "new.txt", "new");
    ts::WriteFile(m_folder / "target.txt", "old");
    ts::WriteFile(m_folder / "gone.txt", "gone");
    ts::WriteFile(m_folder / "update.txt", "update");
    ts::WriteFile(m_folder / "held.txt", "held");
    // Another process keeps this file open until the end of the test, so its replacement can only
    // be delayed.
    ts::HeldFile held(m_folder / "held.txt");
    ASSERT_TRUE(held.IsHeld());
    // Each pair is source and target; an empty target means that the source is to be deleted.
    WritePending({{m_folder / "new.txt", m_folder / "target.txt"},
                  {m_folder / "gone.txt", ""},
                  {m_folder / "update.txt", m_folder / "held.txt"}});
    StartDialog();
    // The answer No leaves the operations in place, and they appear as the three rows counted
    // next.
    AnswerQuestion(InLanguage(kPendingQuestion), IDNO);
    ASSERT_EQ(gui::ItemCount(m_hList), 3);
    EXPECT_EQ(gui::ItemText(m_hList, 1, 1), InLanguage(kNoTarget));
    EXPECT_EQ(Tip(0), FormatString(InLanguage(kReplaceTip).c_str(), (m_folder / "target.txt").c_str(),
                                   (m_folder / "new.txt").c_str()) +
                          "\n" + InLanguage(kStatusLabel) + " " + InLanguage(kNotProcessed));
    // Deleted only after the row was loaded, so that Apply finds nothing to delete and the row
    // fails.
    ASSERT_TRUE(DeleteFileA((m_folder / "gone.txt").c_str()));

    gui::Click(Control(IDOK));
    AcknowledgeMessage(InLanguage(kSummary), IDI_ERROR);
    std::string holder = "holder.exe (" + std::to_string(held.ProcessId()) + ")";
    // Answered with No, as Yes would ask for a restart of the machine that runs the tests.
    AnswerQuestion(InLanguage(kRestartQuestion) + "\n\n" + InLanguage(kCloseToAvoidRestart) + holder, IDNO);
    ExpectNoMessageBox();
    EXPECT_EQ(Tip(0), FormatString(InLanguage(kReplaceTip).c_str(), (m_folder / "target.txt").c_str(),
                                   (m_folder / "new.txt").c_str()) +
                          "\n" + InLanguage(kStatusLabel) + " " + InLanguage(kReplaced));
    // The delayed row's tip and log block name the program that keeps it.
    EXPECT_EQ(Tip(2), FormatString(InLanguage(kReplaceTip).c_str(), (m_folder / "held.txt").c_str(),
                                   (m_folder / "update.txt").c_str()) +
                          "\n" + InLanguage(kStatusLabel) + " " + InLanguage(kDelayed) + "\n" + InLanguage(kHeldBy) +
                          holder);

    // The log: the date line as before, then each row's path and its status line in the language.
    std::string log = ReadLog();
    // The first empty line ends the date; the 4 added below skips its two line breaks, "\r\n\r\n".
    size_t nDateEnd = log.find("\r\n\r\n");
    ASSERT_NE(nDateEnd, std::string::npos) << log;
    std::string rows = log.substr(nDateEnd + 4);
    std::string label = InLanguage(kStatusLabel) + " ";
    // The comparison stops after the label of the failed row, so the error text that follows there
    // is left unchecked.
    std::string expectedStart = m_folder / "target.txt" + "\r\n" + label + InLanguage(kReplaced) + "\r\n\r\n" +
                                m_folder / "gone.txt" + "\r\n" + label;
    EXPECT_EQ(rows.substr(0, expectedStart.size()), expectedStart) << rows;
    // Compared from the end backwards, because the length of the failed row's error text before it
    // is not known here.
    std::string expectedEnd = m_folder / "held.txt" + "\r\n" + label + InLanguage(kDelayed) + "\r\n" +
                              InLanguage(kHeldBy) + holder + "\r\n\r\n";
    // Without this check a shorter log would make the subtraction below wrap around, and substr
    // would throw.
    ASSERT_GE(rows.size(), expectedEnd.size());
    EXPECT_EQ(rows.substr(rows.size() - expectedEnd.size()), expectedEnd) << rows;
    // The date line keeps the C locale's English names under every code page.
    EXPECT_TRUE(std::regex_match(log.substr(0, nDateEnd),
                                 std::regex("[A-Z][a-z]+day, [A-Z][a-z]+ \\d\\d, \\d{4} \\d\\d:\\d\\d:\\d\\d")))
        << log.substr(0, nDateEnd);
}
// trivalen.exe itself, started by this program, chooses by the code page it inherits before its first
// message.
TEST_F(LanguageTest, TheProgramChoosesItsLanguageAtStart)
{
    ts::WriteFile(m_folder / "old.txt", "old");
    WritePending({{m_folder / "old.txt", ""}});
    // Ends the program if a failed assertion leaves the test early. One that has already finished
    // is left alone, and the handle is closed only after this destructor's body, when CHandle is
    // destroyed.
    struct Ender
    {
        CHandle process;
        ~Ender()
        {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
                TerminateProcess(process, 1);
        }
    } ender;
    DWORD dwProcessId = 0;
    ASSERT_TRUE(ts::StartProcess(ts::Quote(ts::TrivalenExe()), ender.process, &dwProcessId));

    // In the order in which the boxes appear: No to the first leaves the pending deletion alone,
    // Yes to the second lets the program end.
    const std::vector<std::pair<const Texts*, int>> boxes = {{&kPendingQuestion, IDNO}, {&kQuitQuestion, IDYES}};
    HWND hDlg = gui::WaitForProcessDialog(dwProcessId, IDC_FILELIST, 30000);
    ASSERT_NE(hDlg, nullptr) << "trivalen.exe shows no main dialog";
    for (const auto& box : boxes)
    {
        HWND hBox = ts::FindMessageBox(dwProcessId, 30000);
        ASSERT_NE(hBox, nullptr) << box.first->pszEnglish;
        EXPECT_EQ(ts::GetMessageBoxText(hBox), InLanguage(*box.first));
        // The main window's own texts are read while the first box is still open, before any
        // answer could change them.
        if (box.first == &kPendingQuestion)
        {
            EXPECT_EQ(WindowText(GetDlgItem(hDlg, IDOK)), InLanguage(kApply));
            EXPECT_EQ(WindowText(GetDlgItem(hDlg, IDC_SHOWPATH)), InLanguage({"Sho&w source path", "显示源路径(&W)"}));
        }
        ts::PressButton(hBox, box.second);
        // The box has to be gone before the next round, or FindMessageBox could find the same one
        // again.
        ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hBox); }));
        // Posted and not sent: a sent message would return only after the quit question is
        // answered, and it is this thread that answers it.
        if (box.first == &kPendingQuestion)
            PostMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);
    }
    EXPECT_EQ(WaitForSingleObject(ender.process, 30000), WAIT_OBJECT_0);
    // Neither answering No nor quitting may carry out the pending deletion.
    EXPECT_TRUE(ts::Exists(m_folder / "old.txt"));
}

// trivalen.exe without a window: the line it writes to its standard error, and its help. A file gets them in the
// program's code page: under 936 the program's build without the UTF-8 setting, as Windows before 10 version 1903
// runs it.
TEST(WindowLessLanguage, TheLineAndTheHelpSpeakTheLanguageOfTheCodePage)
{
#ifdef TRIVALEN_SYSTEM_CODE_PAGE
    const std::string exe = ts::HelperPath("trivalen_syscp.exe");
#else
    const std::string exe = ts::TrivalenExe();
#endif
    auto run = [&](const std::string& args) { return ts::RunCaptured(ts::Quote(exe) + " " + args); };
    ts::TempFolder folder;
    std::string file = folder / "old.txt";
    ts::WriteFile(file, "old");
    // The same command runs twice: the first run deletes the file and exits with 5, the second
    // finds it missing and exits with 1.
    ts::CapturedRun result = run(ts::Quote(file));
    EXPECT_EQ(result.dwExitCode, 5u);
    EXPECT_EQ(result.err,
              FormatString(InLanguage({"Deleted %s (exit 5)", "已删除 %s（退出代码 5）"}).c_str(), file.c_str()) + "\r\n");
    result = run(ts::Quote(file));
    EXPECT_EQ(result.dwExitCode, 1u);
    // The reason in the middle is the system's own text for the error, fetched here in the same
    // way for whatever language the system speaks.
    EXPECT_EQ(result.err, FormatString(InLanguage({"Failed: %s: %s (exit 1)", "失败：%s：%s（退出代码 1）"}).c_str(),
                                    file.c_str(), ts::SystemErrorText(ERROR_FILE_NOT_FOUND).c_str()) +
                           "\r\n");
    // The help is read from the standard output, unlike the result lines above, which come from
    // the standard error.
    result = run("/?");
    EXPECT_EQ(result.dwExitCode, 0u);
    EXPECT_NE(result.out.find(InLanguage({"\r\nExit codes:\r\n", "\r\n退出代码：\r\n"})), std::string::npos) << result.out;
}
} // namespace

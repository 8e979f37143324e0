// What trivalen.exe tells whoever started it: the usage for a help request, and the one line of a window-less run
// on its standard error, read back from files, from a batch file and from a message box.
#include "engine/PendingRegistry.h"
#include "framework/Path.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ts::Ansi;
using ts::Nt;
using ts::Quote;

namespace
{
std::string ExeName()
{
    return FindFileName(ts::TrivalenExe().c_str());
}

// The program's texts are Chinese under the tests' code page.
std::string Line(const char* pszUtf8Before, const std::string& path, int nExitCode)
{
    // Only the fixed pieces go through Ansi; path is appended as it stands, so a caller that puts
    // Chinese text into it converts that text first, as the failure cases do with "：". For
    // example, Line("已删除 ", "C:\\f.txt", 5) gives 已删除 C:\f.txt（退出代码 5） and a CRLF. Comparing a
    // whole output with this also proves that nothing follows the line.
    return Ansi(pszUtf8Before) + path + Ansi("（退出代码 ") + std::to_string(nExitCode) + Ansi("）") + "\r\n";
}

// Looks for a few landmarks anywhere in the text and in any order, so the usage can be reworded
// around them without breaking the tests.
bool IsUsage(const std::string& text)
{
    // A range-for over a braced list needs one element type, hence the literals wrapped in
    // std::string beside the calls that return one.
    for (const std::string& part : {ExeName(), std::string("/processlist"), std::string("/downgrade"),
                                    Ansi("退出代码："), Ansi("  6  已登记在下次重新启动时处理")})
    {
        if (text.find(part) == std::string::npos)
            return false;
    }
    return true;
}

// True when each LF follows a CR and the text ends in LF. "a\nb\r\n" fails at index 1, "a\r\nb"
// passes the loop but fails the last test, and so does an empty text.
bool EndsLinesInCrLf(const std::string& text)
{
    for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
    {
        // i == 0 is tested first: an LF that opens the text has no character before it, and i - 1
        // would wrap.
        if (i == 0 || text[i - 1] != '\r')
            return false;
    }
    return !text.empty() && text.back() == '\n';
}

// The pending list belongs to the whole system, not to a test, so it is cleared on both sides of
// each one. Files held by a test body's locals are let go before m_temp is destroyed with the
// fixture.
class Report : public ::testing::Test
{
protected:
    void SetUp() override { ts::ClearPendingValues(); }
    void TearDown() override { ts::ClearPendingValues(); }

    ts::TempFolder m_temp;
};
} // namespace

TEST_F(Report, HelpAnywhereOnTheCommandLineShowsTheUsageAndTouchesNothing)
{
    std::string work = m_temp / "work", file = m_temp / "f.txt", pending = m_temp / "pending.txt";
    ts::MakeFolder(work);
    ts::WriteFile(work + "\\in.txt", "in");
    ts::WriteFile(file, "f");
    ts::WriteFile(pending, "p");
    // A delete that would succeed: a run that carried out the list in spite of the help request
    // would take this pair off.
    ts::WritePendingPairs({Nt(pending), ""});

    // The request stands first, last and between other arguments, in several spellings and letter
    // cases. The files are not made anew between cases, so a case that changes one makes the later
    // ones fail too; the first failure reported is the one to look at.
    struct Case
    {
        std::string args;
    } cases[] = {
        {Quote(work) + " /?"},
        {"-? " + Quote(work)},
        {Quote(file) + " /h " + Quote(m_temp / "g.txt")},
        {"-H " + Quote(file)},
        {Quote(work) + " /HELP"},
        {"/Help /processlist"},
        {"--help " + Quote(file) + " " + Quote(work)},
        {"/reboot /x --HELP " + Quote(work)},
    };
    for (const Case& c : cases)
    {
        ts::CapturedRun run = ts::TrivalenCaptured(c.args);
        EXPECT_EQ(run.dwExitCode, 0u) << c.args;
        EXPECT_TRUE(IsUsage(run.out)) << c.args << "\n" << run.out;
        EXPECT_TRUE(EndsLinesInCrLf(run.out)) << c.args;
        EXPECT_EQ(run.err, "") << c.args;
        EXPECT_EQ(ts::ReadFile(work + "\\in.txt"), "in") << c.args;
        EXPECT_EQ(ts::ReadFile(file), "f") << c.args;
        EXPECT_FALSE(ts::Exists(m_temp / "g.txt")) << c.args;
        EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(pending), ""})) << c.args;
    }
}

TEST_F(Report, HelpWithoutAHandleToWriteToIsAMessageBox)
{
    std::string work = m_temp / "work";
    ts::MakeFolder(work);
    ts::StartOptions noHandles;
    noHandles.bStdHandles = true;
    CHandle process;
    DWORD dwProcessId = 0;
    ASSERT_TRUE(ts::StartProcess(Quote(ts::TrivalenExe()) + " " + Quote(work) + " /?", process, &dwProcessId, noHandles));
    HWND hBox = ts::FindMessageBox(dwProcessId);
    EXPECT_NE(hBox, nullptr);
    // An EXPECT above and this test, not an ASSERT, so that the process is still waited for when
    // no box turns up.
    if (hBox != nullptr)
    {
        EXPECT_TRUE(IsUsage(ts::GetMessageBoxText(hBox))) << ts::GetMessageBoxText(hBox);
        // The box is modal: the process cannot end before it is answered, so the text is read
        // first, then the button pressed, then the exit awaited.
        ts::PressButton(hBox, IDOK);
    }
    EXPECT_EQ(ts::WaitForExit(process, 30000), 0u);
    // Without the help request, a folder as the sole argument is deleted.
    EXPECT_TRUE(ts::Exists(work));
}

TEST_F(Report, AWindowLessRunWritesWhatItDidToItsStandardErrorOnly)
{
    // F holds a subfolder with a file, so its case deletes a tree; a file held inside H makes that
    // whole folder wait for the restart.
    std::string other = m_temp / "other", folder = m_temp / "F", heldFolder = m_temp / "H";
    for (const std::string& path : {other, folder, folder + "\\S", heldFolder})
        ts::MakeFolder(path);
    for (const char* pszName : {"del.txt", "l.txt", "a.txt", "b.txt", "new.txt", "old.txt", "held.txt", "F\\S\\x.txt", "H\\y.txt"})
        ts::WriteFile(m_temp / pszName, pszName);
    ASSERT_TRUE(CopyFileA(ts::HelperPath("ver_1_0_0_0.dll").c_str(), (m_temp / "v1.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ts::HelperPath("ver_2_0_0_0.dll").c_str(), (m_temp / "v2.dll").c_str(), FALSE));
    ts::HeldFile hold(m_temp / "held.txt"), holdInFolder(heldFolder + "\\y.txt");
    ASSERT_TRUE(hold.IsHeld() && holdInFolder.IsHeld());

    std::string l = m_temp / "l.txt", del = m_temp / "del.txt", missing = m_temp / "missing.txt", a = m_temp / "a.txt";
    std::string b = m_temp / "b.txt", moved = other + "\\b.txt", held = m_temp / "held.txt";
    std::string v1 = m_temp / "v1.dll", v2 = m_temp / "v2.dll";
    // Each case has files of its own. A target without a folder lands beside its source: the 250
    // t's pass MAX_PATH once the folder's path has 9 characters or more, and the rename must still
    // work. A target in the same folder is reported as renamed, one in another folder as moved.
    struct Case
    {
        std::string args;
        DWORD dwExit;
        std::string line;
    } cases[] = {
        {Quote(l) + " " + std::string(250, 't'), 4, Line("已重命名 ", l + " -> " + (m_temp / std::string(250, 't')), 4)},
        {Quote(del), 5, Line("已删除 ", del, 5)},
        {Quote(missing), 1, Line("失败：", missing + Ansi("：") + ts::SystemErrorText(ERROR_FILE_NOT_FOUND), 1)},
        {Quote(a) + " " + Quote(m_temp / "c.txt"), 4, Line("已重命名 ", a + " -> " + (m_temp / "c.txt"), 4)},
        {Quote(b) + " " + Quote(moved), 4, Line("已移动 ", b + " -> " + moved, 4)},
        {Quote(m_temp / "new.txt") + " " + Quote(m_temp / "old.txt"), 3,
         Line("已替换 ", (m_temp / "new.txt") + " -> " + (m_temp / "old.txt"), 3)},
        {Quote(v1) + " " + Quote(v2), 2, Line("未替换，目标的版本较新：", v1 + " -> " + v2, 2)},
        {Quote(held), 6, Line("正被使用，已登记在下次重新启动时处理：", held, 6)},
        {Quote(folder), 5, Line("已删除 ", folder, 5)},
        {Quote(heldFolder), 6, Line("正被使用，已登记在下次重新启动时处理：", heldFolder, 6)},
    };
    for (const Case& c : cases)
    {
        // The held cases register operations, which must not be left for the next run.
        ts::ClearPendingValues();
        ts::CapturedRun run = ts::TrivalenCaptured(c.args);
        EXPECT_EQ(run.dwExitCode, c.dwExit) << c.args;
        EXPECT_EQ(run.err, c.line) << c.args;
        EXPECT_EQ(run.out, "") << c.args;
    }
    EXPECT_FALSE(ts::Exists(del));
    EXPECT_FALSE(ts::Exists(folder));
    // Each file was filled with its own name, so the content tells that it is b.txt that arrived.
    EXPECT_EQ(ts::ReadFile(moved), "b.txt");

    // Where the file calls stop at MAX_PATH, a target too long to resolve beside its source is named, not dropped.
    std::string c = m_temp / "c.txt";
    // c.txt is there because the fourth case renamed a.txt to it.
    ts::CapturedRun run = ts::NineXCopy(m_temp).Run(Quote(c) + " " + std::string(250, 'u'));
    EXPECT_EQ(run.dwExitCode, 1u);
    EXPECT_EQ(run.err, Line("失败：", c + " -> " + std::string(250, 'u') + Ansi("：") +
                                         ts::SystemErrorText(ERROR_FILENAME_EXCED_RANGE), 1));
    EXPECT_TRUE(ts::Exists(c));
}

TEST_F(Report, ARunOfThePendingListTellsWhatRanAndTheFirstFailure)
{
    std::string free1 = m_temp / "free1.txt", free2 = m_temp / "free2.txt", held = m_temp / "held.txt";
    std::string lost = m_temp / "no\\such\\free2.txt";
    for (const std::string& path : {free1, free2, held})
        ts::WriteFile(path, "x");
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());

    // The cases run in order: the second makes renamed.txt, which the third deletes. pending is
    // flat, source then target, with "" for a delete. The third list has two pairs, one of them
    // held, and the line says 2 carried out and 1 registered again: the held pair is in both
    // counts.
    struct Case
    {
        std::vector<std::string> pending;
        DWORD dwExit;
        std::string line;
    } cases[] = {
        {{}, 0, Line("没有待处理的操作", "", 0)},
        {{Nt(free1), "", Nt(free2), Nt(m_temp / "renamed.txt")}, 5, Line("已执行 2 个待处理的操作", "", 5)},
        {{Nt(held), "", Nt(m_temp / "renamed.txt"), ""}, 6,
         Line("已执行 2 个待处理的操作；1 个正被使用，已重新登记在下次重新启动时处理", "", 6)},
    };
    for (const Case& c : cases)
    {
        ts::ClearPendingValues();
        // For the empty case no value is written at all.
        if (!c.pending.empty())
            ts::WritePendingPairs(c.pending);
        ts::CapturedRun run = ts::TrivalenCaptured("/processlist");
        EXPECT_EQ(run.dwExitCode, c.dwExit) << c.line;
        EXPECT_EQ(run.err, c.line);
    }

    // Failures whose line ends in the system's reason, whatever its wording: a move into a folder that does not
    // exist fails for good; a list of a type the run cannot read, and a lock it cannot have, are the window's
    // reasons on one line.
    ts::WriteFile(free1, "x");
    // The second case renamed free2 away. Without it the move would fail for its missing source
    // and not for the missing folder of its target.
    ts::WriteFile(free2, "x");
    // In the first list the held delete comes before the failing move, yet the line must name the
    // move: a file in use is not a failure. The REG_SZ list holds the same kind of text as the
    // others, so only its type is in the way.
    const struct
    {
        const char* pszStartUtf8;
        std::string subject;
        DWORD dwListType;
        std::string list;
        bool bBlockLock;
    } failures[] = {
        {"失败：", free2 + " -> " + lost + Ansi("："), REG_MULTI_SZ,
         ts::WideMultiSz({ts::Wide(Nt(held)), L"", ts::Wide(Nt(free2)), ts::Wide(Nt(lost))}), false},
        {"无法完整读取系统的延迟操作列表。未读取的部分保持不变。 ", "", REG_SZ, ts::WideMultiSz({ts::Wide(Nt(free1)), L""}),
         false},
        {"无法锁定系统的延迟操作列表，什么都没有改变。 ", "", REG_MULTI_SZ, ts::WideMultiSz({ts::Wide(Nt(free1)), L""}),
         true},
    };
    for (const auto& c : failures)
    {
        ts::ClearPendingValues();
        ts::WriteWideValue(kPendingValue, c.dwListType, c.list);
        // An event under the lock's name makes the run refuse at once, where a held mutex would
        // make it wait. The blocker goes at the end of each turn of the loop.
        std::unique_ptr<ts::HeldLock> blocking(c.bBlockLock ? new ts::HeldLock(ts::lockEvent) : nullptr);
        ts::CapturedRun run = ts::TrivalenCaptured("/processlist");
        EXPECT_EQ(run.dwExitCode, 1u) << c.pszStartUtf8;
        std::string start = Ansi(c.pszStartUtf8) + c.subject, end = Ansi("（退出代码 1）") + "\r\n";
        EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
        // Strictly longer than both ends together, so at least one character of reason lies
        // between them. It must come before the next line, whose subtraction would wrap on a
        // shorter text.
        ASSERT_GT(run.err.size(), start.size() + end.size()) << "the system's reason";
        EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end) << run.err;
    }
    // The last two lists both ask for this delete, and neither may have been run.
    EXPECT_TRUE(ts::Exists(free1));
}

TEST_F(Report, AFolderPastWhatTheFileCallsTakeFailsWithItsReasonAndNothingGoes)
{
    // A name that makes a path past MAX_PATH inside the folder, made through the wide calls that take it.
    std::string folder = m_temp / std::string(200 - m_temp.Path().size(), 'f');
    ts::MakeFolder(folder);
    ts::WriteFile(folder + "\\keep.txt", "keep");
    // With the folder at about 201 characters, a separator and 70 more make some 272, past
    // MAX_PATH's 260, while keep.txt stays well below it.
    std::wstring longFile = L"\\\\?\\" + ts::Wide(folder) + L"\\" + std::wstring(70, L'n');
    // The temporary handle closes at the end of this statement. Left open with no sharing, it
    // would keep the file in use during the runs below.
    ASSERT_TRUE(CHandle(CreateFileW(longFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr))
                    .IsValid());

    // The ANSI calls of the 9x line cannot take the child: the folder fails whole, before anything goes.
    ts::CapturedRun run = ts::NineXCopy(m_temp).Run(Quote(folder));
    EXPECT_EQ(run.dwExitCode, 1u);
    EXPECT_EQ(run.err, Line("失败：", folder + Ansi("：") + ts::SystemErrorText(ERROR_FILENAME_EXCED_RANGE), 1));
    EXPECT_EQ(ts::ReadFile(folder + "\\keep.txt"), "keep");
    // The wide calls of the NT line take it, and the folder goes whole.
    run = ts::TrivalenCaptured(Quote(folder));
    EXPECT_EQ(run.dwExitCode, 5u);
    EXPECT_EQ(run.err, Line("已删除 ", folder, 5));
    EXPECT_FALSE(ts::Exists(folder));
}

TEST_F(Report, ABatchFileReadsTheLineAndTheExitCode)
{
    // cmd expands %ERRORLEVEL% when it reaches the echo line, after the first run has ended, so
    // code.txt gets that run's code.
    std::string file1 = m_temp / "one.txt", file2 = m_temp / "two.txt", bat = m_temp / "run.bat";
    std::string err = m_temp / "err.txt", code = m_temp / "code.txt";
    ts::WriteFile(file1, "1");
    ts::WriteFile(file2, "2");
    // The first run's line goes to a file of the batch's choosing, the second's to the batch's own standard error.
    ts::WriteFile(bat, "@echo off\r\n" + Quote(ts::TrivalenExe()) + " " + Quote(file1) + " 2> " + Quote(err) +
                           "\r\necho exit %ERRORLEVEL% > " + Quote(code) + "\r\n" + Quote(ts::TrivalenExe()) + " " +
                           Quote(file2) + "\r\n");

    ts::CapturedRun run = ts::RunCaptured("cmd.exe /c " + Quote(bat));
    EXPECT_EQ(ts::ReadFile(err), Line("已删除 ", file1, 5));
    // echo also writes the space before ">" and a line end, hence the comparison of six characters
    // only.
    EXPECT_EQ(ts::ReadFile(code).substr(0, 6), "exit 5");
    EXPECT_EQ(run.err, Line("已删除 ", file2, 5));
    // The batch sets no code of its own, so cmd ends with that of its last command, the second
    // run.
    EXPECT_EQ(run.dwExitCode, 5u);
    EXPECT_FALSE(ts::Exists(file1) || ts::Exists(file2));
}

TEST_F(Report, WithoutStandardHandlesARunEndsInItsExitCodeAsBefore)
{
    std::string file = m_temp / "f.txt";
    ts::WriteFile(file, "f");
    EXPECT_EQ(ts::TrivalenCaptured(Quote(file), false).dwExitCode, 5u);
    EXPECT_FALSE(ts::Exists(file));
    // The same command again: the file has gone, so this time the failing path runs without
    // handles.
    EXPECT_EQ(ts::TrivalenCaptured(Quote(file), false).dwExitCode, 1u);
}

// The main dialog's process commands: 32779 opens the process dialog for the first selected entry's source,
// 32778 for its target; and Apply naming the processes that keep its waiting rows.
#include "tests/process/ProcessFixture.h"
#include "tests/ui/MainDlgFixture.h"

#include "resource.h"

using guitest::Text;
using guitest::kPendingQuestion;

namespace
{
struct MainDlgProcessesTest : guitest::MainDlgTest
{
    // Runs the command and reads the process dialog that it opens, then closes that dialog.
    void ExpectProcessDialog(UINT nCommand, const std::string& name, const std::vector<proctest::Row>& rows)
    {
        gui::PostCommand(m_hDlg, nCommand);
        HWND hProcesses = gui::WaitForDialog(UiThreadId(), IDC_PROCESS_LIST, proctest::kListingMs);
        ASSERT_NE(hProcesses, nullptr) << "no process dialog";
        char szCaption[MAX_PATH] = "";
        GetWindowTextA(hProcesses, szCaption, sizeof(szCaption));
        EXPECT_EQ(szCaption, Text("使用中的进程 ") + name);
        EXPECT_EQ(proctest::ReadRows(GetDlgItem(hProcesses, IDC_PROCESS_LIST)), rows);
        gui::Click(GetDlgItem(hProcesses, IDOK));
        ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hProcesses); }, proctest::kListingMs)) << "the process dialog stays";
        ASSERT_TRUE(Ui().Sync(proctest::kListingMs));
    }
};
} // namespace

TEST_F(MainDlgProcessesTest, SourceAndTargetCommandsOpenTheProcessDialogForTheFirstSelectedEntry)
{
    ts::TempFolder folder;
    std::string source = proctest::CopyModule(folder, "source.dll");
    std::string target = proctest::CopyModule(folder, "target.dll");
    std::string unrelated = proctest::CopyModule(folder, "unrelated.dll");
    proctest::Loader sourceLoader("proc_nowindow.exe", source);
    proctest::Loader targetLoader("proc_window.exe", target);
    ASSERT_TRUE(sourceLoader.IsReady() && targetLoader.IsReady());
    // The entry of interest is not the first row, so that "first selected" cannot be mistaken for "first".
    WritePending({{unrelated, ""}, {source, target}});
    StartDialog();
    AnswerQuestion(Text(kPendingQuestion), IDNO);
    ASSERT_EQ(gui::ItemCount(m_hList), 2);

    // Nothing selected: no dialog.
    gui::PostCommand(m_hDlg, ID_SOURCE_PROCESSES);
    ASSERT_TRUE(Ui().Sync(proctest::kListingMs));
    EXPECT_EQ(gui::Dialogs(UiThreadId()), std::vector<HWND>{m_hDlg});

    gui::SelectItems(m_hList, {1});
    ASSERT_TRUE(Ui().Sync());
    ExpectProcessDialog(ID_SOURCE_PROCESSES, "source.dll", {proctest::RowOf(sourceLoader)});
    ExpectProcessDialog(ID_TARGET_PROCESSES, "target.dll", {proctest::RowOf(targetLoader)});
    ExpectNoMessageBox();
}

TEST_F(MainDlgProcessesTest, ApplyNamesWhoKeepsEachWaitingRowInItsTipItsLogBlockAndTheRestartQuestion)
{
    ts::TempFolder folder;
    std::string inUse = folder / "in use";
    ts::MakeFolder(inUse);
    std::string held = inUse + "\\held.txt";
    ts::WriteFile(held, "held");
    std::string dll = proctest::CopyModule(folder, "in use\\loaded.dll");
    proctest::Loader user("proc_user.exe", proctest::UserArgs{{"open", held}});
    proctest::Loader loader("proc_nowindow.exe", dll);
    ASSERT_TRUE(user.IsReady() && loader.IsReady());
    std::string userName = "proc_user.exe (" + user.IdText() + ")";
    std::string loaderName = "proc_nowindow.exe (" + loader.IdText() + ")";
    WritePending({{held, ""}, {dll, ""}, {inUse, ""}});
    StartDialog();
    AnswerQuestion(Text(kPendingQuestion), IDNO);
    ASSERT_EQ(gui::ItemCount(m_hList), 3);

    gui::Click(Control(IDOK));
    // Every row waits for the restart: no summary, and the question names both programs, the loaded file's first.
    AnswerQuestion(Text("系统需要重新启动来完成操作。你想现在重新启动吗？\n\n关闭以下程序后再次“应用”，就不必重新启动：") +
                       loaderName + Text("、") + userName,
                   IDNO);
    ExpectNoMessageBox();

    // The folder is kept by what lies inside it.
    const std::string holders[] = {userName, loaderName, loaderName + Text("、") + userName};
    std::string log = ReadLog();
    for (int nItem = 0; nItem < 3; ++nItem)
    {
        SCOPED_TRACE(nItem);
        std::string line = Text("正在使用它的进程：") + holders[nItem];
        std::string tip = Tip(nItem);
        ASSERT_GE(tip.size(), line.size());
        EXPECT_EQ(tip.substr(tip.size() - line.size() - 1), "\n" + line);
        std::string path = std::vector<std::string>{held, dll, inUse}[nItem];
        std::string expected = path + "\r\n" + Text("状态：") + " " + Text("文件正被使用，操作延迟") + "\r\n" + line + "\r\n\r\n";
        EXPECT_NE(log.find(expected), std::string::npos) << log;
    }
}

// The main dialog's process commands: 32779 opens the process dialog for the first selected entry's source,
// 32778 for its target.
#include "tests/gui/MainDlgFixture.h"
#include "tests/gui/process/ProcessFixture.h"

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

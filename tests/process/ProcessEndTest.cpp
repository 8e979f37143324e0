// End process on three selected rows: one helper closes on WM_CLOSE, one refuses and the question is answered
// No, one has no window and cannot be ended by force. Each refusal costs the dialog's 5-second wait.
#include "tests/process/ProcessFixture.h"

#include "process/ProcessListCtrl.h"
#include "resource.h"
#include "tests/support/SystemCallOverride.h"

#include <atomic>
#include <cstdio>

using proctest::Loader;
using proctest::ProcessDlgTest;
using proctest::Row;
using proctest::Text;

namespace
{
std::atomic<DWORD> g_dwRefusal{0};

// Ending a process cannot fail for real here (Wine runs as root), so the call goes through a handle without
// the right to end the process: the refusal and its error code still come from the system.
BOOL WINAPI TerminateWithoutTheRight(HANDLE hProcess, UINT uExitCode)
{
    HANDLE hDuplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), hProcess, GetCurrentProcess(), &hDuplicate, SYNCHRONIZE, FALSE, 0))
        return FALSE;
    CHandle weak(hDuplicate);
    BOOL bEnded = TerminateProcess(weak, uExitCode);
    DWORD dwError = GetLastError();
    g_dwRefusal = bEnded ? 0 : dwError;
    SetLastError(dwError);
    return bEnded;
}

std::string Format(const std::string& format, const std::string& a, const std::string& b = std::string())
{
    char szText[2048];
    snprintf(szText, sizeof(szText), format.c_str(), a.c_str(), b.c_str());
    return szText;
}

std::string ForceQuestion(const std::string& name)
{
    return Format(Text("%s 不能使用安全方式关闭。您确定强行中止进程吗（一些数据可能会丢失）？"), name);
}
} // namespace

TEST_F(ProcessDlgTest, EndProcessDeletesTheClosedRowKeepsTheRefusedOneAndMarksTheOneThatCannotBeEnded)
{
    ts::TempFolder folder;
    std::string dll = proctest::CopyModule(folder, "ending.dll");
    Loader polite("proc_window.exe", dll);
    Loader stubborn("proc_stubborn.exe", dll);
    Loader unending("proc_nowindow.exe", dll);
    ASSERT_TRUE(polite.IsReady() && stubborn.IsReady() && unending.IsReady());
    ts::SystemCallOverride terminate(&CSystemCalls::pfnTerminateProcess, TerminateWithoutTheRight);
    Open(dll);
    std::vector<Row> rows = proctest::RowsInSystemOrder({&polite, &stubborn, &unending});
    ASSERT_EQ(proctest::ReadRows(m_hList), rows);

    gui::SelectItems(m_hList, {0, 1, 2});
    ASSERT_TRUE(Ui().Sync(proctest::kListingMs));
    ASSERT_TRUE(gui::IsEnabled(Control(IDC_END_PROCESS)));
    gui::Click(Control(IDC_END_PROCESS));

    // The rows are visited top to bottom: a question for each that stays after the wait, the error right
    // after the question of the one that cannot be ended.
    std::vector<std::string> expectedBoxes;
    for (const Row& row : rows)
    {
        if (row.name != polite.ExeName())
            expectedBoxes.push_back(ForceQuestion(row.name));
    }
    std::vector<std::string> boxes;
    for (size_t i = 0; i < expectedBoxes.size() + 1; ++i)
    {
        HWND hBox = gui::WaitForMessageBox(UiThreadId(), proctest::kListingMs);
        ASSERT_NE(hBox, nullptr) << "after " << boxes.size() << " boxes";
        gui::BoxInfo info = gui::ReadMessageBox(hBox);
        boxes.push_back(info.text);
        if (info.bYesNo)
        {
            EXPECT_EQ(info.hIcon, gui::SystemIcon(IDI_QUESTION));
            bool bForce = info.text == ForceQuestion(unending.ExeName());
            ASSERT_TRUE(gui::Answer(hBox, bForce ? IDYES : IDNO));
        }
        else
        {
            EXPECT_EQ(info.hIcon, gui::SystemIcon(IDI_ERROR));
            ASSERT_TRUE(gui::Answer(hBox, IDOK));
        }
    }
    ASSERT_NE(g_dwRefusal.load(), 0u) << "the system did not refuse";
    std::string error = Format(Text(" %s 进程不能被中止。\n\n%s"), unending.ExeName(), ts::SystemErrorText(g_dwRefusal));
    for (size_t i = 0; i < expectedBoxes.size(); ++i)
    {
        if (expectedBoxes[i] == ForceQuestion(unending.ExeName()))
        {
            expectedBoxes.insert(expectedBoxes.begin() + i + 1, error);
            break;
        }
    }
    EXPECT_EQ(boxes, expectedBoxes);
    ExpectNoMessageBox();

    std::vector<Row> expected;
    for (Row row : rows)
    {
        if (row.name == polite.ExeName())
            continue;
        row.nOverlay = row.name == unending.ExeName() ? 1 : 0;
        expected.push_back(row);
    }
    EXPECT_EQ(proctest::ReadRows(m_hList), expected);
    EXPECT_EQ(polite.WaitForExit(10000), 0u) << "closed by force, not by its window";
    EXPECT_TRUE(stubborn.IsRunning());
    EXPECT_TRUE(unending.IsRunning());
    EXPECT_FALSE(gui::IsEnabled(Control(IDC_END_PROCESS)));
    Close();
}

// A process without a window gets no WM_CLOSE: after the 5-second wait the question comes, also while other
// windows come and go over the dialog, and Yes ends the process by force, for real.
#include "tests/process/ProcessFixture.h"

#include "resource.h"

#include <cstdio>

using proctest::Loader;
using proctest::ProcessDlgTest;
using proctest::Text;

namespace
{
// A window of this thread that appears over the dialog and goes again: window-system events for the dialog's
// thread while it waits for the process, which must not cut the wait short.
void PassOver(HWND hDlg)
{
    RECT rect;
    GetWindowRect(hDlg, &rect);
    HWND hCover = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(hCover, SW_SHOWNOACTIVATE);
    UpdateWindow(hCover);
    DestroyWindow(hCover);
}
} // namespace

TEST_F(ProcessDlgTest, AWindowlessProcessLeadsToTheQuestionAfterTheWaitAndYesEndsItByForce)
{
    ts::TempFolder folder;
    std::string dll = proctest::CopyModule(folder, "forced.dll");
    Loader other("proc_window.exe", dll);
    Loader windowless("proc_nowindow.exe", dll);
    ASSERT_TRUE(other.IsReady() && windowless.IsReady());
    Open(dll);
    std::vector<proctest::Row> rows = proctest::RowsInSystemOrder({&other, &windowless});
    ASSERT_EQ(proctest::ReadRows(m_hList), rows);

    int nWindowless = rows[0].name == windowless.ExeName() ? 0 : 1;
    gui::SelectItems(m_hList, {nWindowless});
    ASSERT_TRUE(Ui().Sync(proctest::kListingMs));
    gui::Click(Control(IDC_END_PROCESS));

    // Until the question comes, or the row goes without one; the list does not answer while the dialog waits.
    HWND hBox = nullptr;
    gui::WaitFor(
        [&] {
            PassOver(m_hDlg);
            hBox = gui::WaitForMessageBox(UiThreadId(), 0);
            DWORD_PTR nRows = 0;
            bool bRowGone = SendMessageTimeoutA(m_hList, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 50, &nRows) && nRows < 2;
            return hBox != nullptr || bRowGone;
        },
        proctest::kListingMs);
    ASSERT_NE(hBox, nullptr) << "no question; rows " << testing::PrintToString(proctest::ReadRows(m_hList));
    gui::BoxInfo info = gui::ReadMessageBox(hBox);
    char szQuestion[1024];
    snprintf(szQuestion, sizeof(szQuestion), Text("%s 不能使用安全方式关闭。您确定强行中止进程吗（一些数据可能会丢失）？").c_str(),
             windowless.ExeName().c_str());
    EXPECT_EQ(info.text, szQuestion);
    EXPECT_TRUE(info.bYesNo);
    EXPECT_EQ(info.hIcon, gui::SystemIcon(IDI_QUESTION));
    ASSERT_TRUE(gui::Answer(hBox, IDYES));

    EXPECT_EQ(windowless.WaitForExit(10000), 0xDEADBEEFu);
    ExpectNoMessageBox();
    EXPECT_EQ(proctest::ReadRows(m_hList), std::vector<proctest::Row>{rows[1 - nWindowless]});
    EXPECT_TRUE(other.IsRunning()) << "a row that was not selected was ended";
    Close();
}

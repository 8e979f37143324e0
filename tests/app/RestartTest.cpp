// Yes to the restart question, in trivalen.exe itself: a restart ends every Wine process that has a window,
// so this program drives the dialog of another process and has no window of its own.
#include "tests/support/GuiDriver.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char kOptionsKey[] = "Software\\Maruk\\Trivalen\\Options";
const int kFileList = 1000;

struct Saved
{
    HKEY hRoot;
    const char* pszKey;
    const char* pszName;
    bool bExists;
    DWORD dwType;
    std::string data;
};

class RestartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (Saved& value : m_saved)
            value.bExists = ts::ReadValue(value.hRoot, value.pszKey, value.pszName, value.data, &value.dwType);
        ts::ClearPendingValues();
    }

    void TearDown() override
    {
        if (m_process.IsValid())
            TerminateProcess(m_process, 1);
        for (const Saved& value : m_saved)
        {
            if (value.bExists)
                ts::WriteValue(value.hRoot, value.pszKey, value.pszName, value.dwType, value.data);
            else
                ts::DeleteValue(value.hRoot, value.pszKey, value.pszName);
        }
    }

    void StartTrivalen()
    {
        ASSERT_TRUE(ts::StartProcess(ts::Quote(ts::TrivalenExe()), m_process, &m_dwProcessId));
    }

    void Answer(const std::string& text, int nButton)
    {
        HWND hBox = ts::FindMessageBox(m_dwProcessId, 30000);
        ASSERT_NE(hBox, nullptr) << "no box: " << text;
        EXPECT_EQ(ts::GetMessageBoxText(hBox), text);
        ts::PressButton(hBox, nButton);
        ASSERT_TRUE(gui::WaitFor([&] { return !IsWindow(hBox); }));
    }

    CHandle m_process;
    DWORD m_dwProcessId = 0;
    std::vector<Saved> m_saved = {
        {HKEY_LOCAL_MACHINE, ts::kSessionManager, "PendingFileRenameOperations", false, 0, {}},
        {HKEY_LOCAL_MACHINE, ts::kSessionManager, "PendingFileRenameOperations.Backup", false, 0, {}},
        {HKEY_CURRENT_USER, kOptionsKey, "ShowPath", false, 0, {}},
        {HKEY_CURRENT_USER, kOptionsKey, "Downgrade", false, 0, {}},
        {HKEY_CURRENT_USER, kOptionsKey, "AutoClose", false, 0, {}},
    };
};

TEST_F(RestartTest, YesRestartsAndTheRestartReplacesTheHeldFile)
{
    if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0)
        GTEST_SKIP() << "Wine ends programs at a restart through their windows, which need a display";
    ts::TempFolder folder;
    std::string source = folder / "update.txt", target = folder / "held.txt";
    ts::WriteFile(source, "new");
    ts::WriteFile(target, "old");
    // With a window, so that the restart ends the holder before it carries out the replace.
    ts::HeldFile held(target, true);
    ASSERT_TRUE(held.IsHeld());
    ts::WritePendingPairs({"\\??\\" + source, "!\\??\\" + target});

    StartTrivalen();
    HWND hDlg = gui::WaitForProcessDialog(m_dwProcessId, kFileList, 30000);
    ASSERT_NE(hDlg, nullptr) << "trivalen.exe shows no main dialog";
    Answer(ts::Ansi("一些文件已被标记为延迟重命名或从系统中取消更正。你确定要从系统列表中移除它们吗？"), IDNO);
    HWND hApply = GetDlgItem(hDlg, IDOK);
    ASSERT_TRUE(gui::WaitFor([&] { return IsWindowEnabled(hApply) != FALSE; }));
    gui::Click(hApply);
    // Nothing succeeded or failed, so the restart question comes alone, with the program that keeps the file.
    Answer(ts::Ansi("系统需要重新启动来完成操作。你想现在重新启动吗？\n\n关闭以下程序后再次“应用”，就不必重新启动：") +
               "holder.exe (" + std::to_string(held.ProcessId()) + ")",
           IDYES);

    EXPECT_EQ(WaitForSingleObject(m_process, 60000), WAIT_OBJECT_0) << "the restart did not end trivalen.exe";
    // The restart runs on after trivalen.exe has gone: the move first, then the list is deleted.
    EXPECT_TRUE(gui::WaitFor(
        [&] { return !ts::Exists(source) && ts::ReadFile(target) == "new" && ts::ReadPendingPairs().empty(); },
        60000));
    EXPECT_FALSE(ts::Exists(source));
    EXPECT_EQ(ts::ReadFile(target), "new");
    EXPECT_TRUE(ts::ReadPendingPairs().empty());
}
} // namespace

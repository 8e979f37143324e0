// The process dialog on the Windows 9x/Me line, where neither the process-status library nor the NT line's
// handle table exists: the list says that nothing can tell who uses a file, and what Apply does about it.
#include "tests/process/ProcessFixture.h"

#include "engine/SystemInfo.h"
#include "tests/support/SystemCallOverride.h"

using proctest::ProcessDlgTest;
using proctest::Text;

namespace
{
// Wine's 9x line still finds psapi.dll in the system folder; Windows 98 and Me have none.
HMODULE WINAPI LoadNoLibrary(LPCSTR)
{
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

} // namespace

TEST_F(ProcessDlgTest, OnThe9xLineTheListSaysNothingCanTellWhoUsesAFile)
{
    ASSERT_FALSE(IsWindowsNT());
    ts::TempFolder folder;
    std::string held = folder / "held.txt";
    ts::WriteFile(held, "held");
    ts::HeldFile holder(held);
    ASSERT_TRUE(holder.IsHeld());
    ts::SystemCallOverride loadLibrary(&CSystemCalls::pfnLoadLibrary, LoadNoLibrary);
    Open(held);
    EXPECT_EQ(gui::ItemCount(m_hList), 0);
    proctest::ExpectNotice(m_hList, Text("此系统无法查出哪些程序正在使用文件。“应用”会把操作登记下来，在重新启动时完成。"),
                           Text("没有发现进程。\n必须的 psapi.dll 库丢失。"));
    Close();
}

int main(int argc, char** argv)
{
    return ts::RunTestsOnWindows98(argc, argv);
}

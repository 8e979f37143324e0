// The process dialog's rows for files and folders that helper processes of both widths hold open or have as
// their current folder; freeing such a file without ending its program; a name that never comes and a process
// that cannot be opened, through their seams.
#include "tests/process/ProcessFixture.h"

#include "engine/FileEntry.h"
#include "process/HandleScan.h"
#include "resource.h"
#include "tests/support/SystemCallOverride.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <memory>

using proctest::Loader;
using proctest::ProcessDlgTest;
using proctest::Row;
using proctest::Text;
using proctest::UserArgs;

namespace
{
const char kOpen[] = "已打开";
const char kCurrentFolder[] = "当前文件夹";

std::vector<Row> Sorted(std::vector<Row> rows)
{
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(a.lData, a.kind, a.path) < std::tie(b.lData, b.kind, b.path);
    });
    return rows;
}

std::string Format(const std::string& format, const std::string& a, const std::string& b = std::string())
{
    char szText[2048];
    snprintf(szText, sizeof(szText), format.c_str(), a.c_str(), b.c_str());
    return szText;
}

std::string Program(const Loader& loader)
{
    return proctest::UseRowOf(loader, "", "").name + " (" + loader.IdText() + ")";
}

// A file, a folder of its own, a current folder and a file inside a folder, all below one folder; with names that
// no legacy code page spells but UTF-8.
struct Uses
{
    explicit Uses(const std::string& folder)
        : root(folder), file(root + ts::Ansi(u8"\\held 한글😀.txt")), handleFolder(root + ts::Ansi(u8"\\handle Данные")),
          currentFolder(root + ts::Ansi(u8"\\current 中文")), outer(root + ts::Ansi(u8"\\outer Ünïcödé")),
          inner(outer + ts::Ansi(u8"\\inner 한.txt"))
    {
        ts::MakeFolder(root);
        ts::WriteFile(file, "held");
        ts::MakeFolder(handleFolder);
        ts::MakeFolder(currentFolder);
        ts::MakeFolder(outer);
        ts::WriteFile(inner, "inner");
    }
    UserArgs Args() const { return {{"open", file, "folder", handleFolder, "cd", currentFolder, "open", inner}}; }

    std::string root, file, handleFolder, currentFolder, outer, inner;
};

typedef decltype(CSystemCalls::pfnGetFinalPathNameByHandle) PFN_FINAL_PATH_NAME;
PFN_FINAL_PATH_NAME g_pfnRealFinalPathName = nullptr;
HANDLE g_hReleaseNames = nullptr;

// The system can keep a name query waiting for ever (on a pipe); Wine never does, so the one for this file does.
DWORD WINAPI NameThatNeverComes(HANDLE hFile, LPWSTR pszPath, DWORD cchPath, DWORD dwFlags)
{
    DWORD n = g_pfnRealFinalPathName(hFile, pszPath, cchPath, dwFlags);
    if (n > 0 && n < cchPath && wcsstr(pszPath, L"never answers.txt") != nullptr)
        WaitForSingleObject(g_hReleaseNames, 120000);
    return n;
}

// Two helpers that each hold a file of one folder open: one that a seam hides from the listing, one that stays.
struct TwoHolders
{
    explicit TwoHolders(const char* pszHiddenFile) : hiddenFile(folder / pszHiddenFile), seenFile(folder / "seen.txt")
    {
        ts::WriteFile(hiddenFile, "");
        ts::WriteFile(seenFile, "");
        hidden.reset(new Loader("proc_user.exe", UserArgs{{"open", hiddenFile}}));
        seen.reset(new Loader("proc_user.exe", UserArgs{{"open", seenFile}}));
    }
    bool IsReady() const { return hidden->IsReady() && seen->IsReady(); }

    ts::TempFolder folder;
    std::string hiddenFile, seenFile;
    std::unique_ptr<Loader> hidden, seen;
};

// The list shows the row of the holder that stays and, below it, the line that says what the listing missed.
void ExpectSeenRowAndLine(HWND hList, const TwoHolders& holders, const std::string& line)
{
    EXPECT_EQ(proctest::ReadRows(hList),
              std::vector<Row>{proctest::UseRowOf(*holders.seen, Text(kOpen), holders.seenFile)});
    std::string hidden = proctest::RunsUnderWow64() ? proctest::HiddenNotice() : "";
    proctest::ExpectNotice(hList, hidden.empty() ? line : hidden + "\n" + line, hidden);
}

// Whether this process's token has SeDebugPrivilege enabled now.
bool IsDebugPrivilegeEnabled()
{
    HANDLE hOpened = nullptr;
    LUID luid = {};
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hOpened))
        return false;
    CHandle token(hOpened);
    if (!LookupPrivilegeValueA(nullptr, SE_DEBUG_NAME, &luid))
        return false;
    PRIVILEGE_SET set = {1, PRIVILEGE_SET_ALL_NECESSARY, {{luid, 0}}};
    BOOL bEnabled = FALSE;
    PrivilegeCheck(token, &set, &bEnabled);
    return bEnabled != FALSE;
}

std::atomic<DWORD> g_dwRefusedProcess{0};

// As root, Wine opens every process; this one refuses, as the system does for another user's process.
HANDLE WINAPI OpenProcessRefusingOne(DWORD dwAccess, BOOL bInherit, DWORD dwProcessId)
{
    if (dwProcessId == g_dwRefusedProcess)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return OpenProcess(dwAccess, bInherit, dwProcessId);
}
} // namespace

TEST_F(ProcessDlgTest, FilesAndFoldersInUseAreListedWithTheirKindForProcessesOfBothWidths)
{
    ts::TempFolder folder;
    for (const std::string& exe : {std::string("proc_user.exe"), proctest::OtherWidth("proc_user.exe")})
    {
        SCOPED_TRACE(exe);
        Uses uses(folder / (exe == "proc_user.exe" ? "own width" : "other width"));
        Loader user(exe, uses.Args());
        ASSERT_TRUE(user.IsReady());
        const bool bDebugBefore = IsDebugPrivilegeEnabled();
        auto rowsOf = [&](const std::vector<std::pair<const char*, std::string>>& kinds) {
            std::vector<Row> rows;
            for (const auto& kind : kinds)
                rows.push_back(proctest::UseRowOf(user, Text(kind.first), kind.second));
            return Sorted(rows);
        };
        const struct
        {
            const char* pszWhat;
            std::string path;
            std::vector<Row> rows;
        } cases[] = {
            {"a file held without sharing", uses.file, rowsOf({{kOpen, uses.file}})},
            {"a folder held itself", uses.handleFolder, rowsOf({{kOpen, uses.handleFolder}})},
            {"a current folder", uses.currentFolder, rowsOf({{kCurrentFolder, uses.currentFolder}})},
            {"a folder with a held file inside", uses.outer, rowsOf({{kOpen, uses.inner}})},
            {"the folder above them all", uses.root,
             rowsOf({{kOpen, uses.file}, {kOpen, uses.handleFolder}, {kCurrentFolder, uses.currentFolder},
                     {kOpen, uses.inner}})},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.pszWhat);
            Open(c.path);
            EXPECT_EQ(Sorted(proctest::ReadRows(m_hList)), c.rows);
            ExpectNoMessageBox();
            Close();
            // The listing enables the debug privilege only while it looks.
            EXPECT_EQ(IsDebugPrivilegeEnabled(), bDebugBefore);
        }
    }
}

TEST_F(ProcessDlgTest, FreeFileClosesTheHandleInItsRunningProgramAfterAQuestionAndTheFileCanBeDeleted)
{
    ts::TempFolder folder;
    Uses uses(folder / "uses");
    std::string go = folder / "go", later = folder / "opened later.txt";
    ts::WriteFile(later, "");
    Loader user("proc_user.exe", UserArgs{{"open", uses.file, "cd", uses.currentFolder, "then", go, later}});
    ASSERT_TRUE(user.IsReady());
    Row held = proctest::UseRowOf(user, Text(kOpen), uses.file);
    Row current = proctest::UseRowOf(user, Text(kCurrentFolder), uses.currentFolder);
    Open(uses.root);
    std::vector<Row> rows = proctest::ReadRows(m_hList);
    ASSERT_EQ(Sorted(rows), Sorted({held, current}));
    int nHeld = rows[0] == held ? 0 : 1;
    HWND hFree = Control(IDC_FREE_FILE);
    EXPECT_FALSE(gui::IsEnabled(hFree)) << "enabled before anything was selected";
    // A current folder is no file to free: closing it would leave the program without one.
    gui::SelectItems(m_hList, {1 - nHeld});
    ASSERT_TRUE(Ui().Sync());
    EXPECT_FALSE(gui::IsEnabled(hFree));
    gui::SelectItems(m_hList, {0, 1});
    ASSERT_TRUE(Ui().Sync());
    ASSERT_TRUE(gui::IsEnabled(hFree));

    std::string question = Format(Text("释放文件会关闭以下程序中打开的句柄，这些程序可能会丢失数据或运行出错：\n%s\n\n"
                                       "你确定继续吗？"),
                                  Program(user));
    for (int nAnswer : {IDNO, IDYES})
    {
        gui::Click(hFree);
        HWND hBox = gui::WaitForMessageBox(UiThreadId(), proctest::kListingMs);
        ASSERT_NE(hBox, nullptr);
        gui::BoxInfo info = gui::ReadMessageBox(hBox);
        EXPECT_EQ(info.text, question);
        EXPECT_TRUE(info.bYesNo);
        EXPECT_EQ(info.hIcon, gui::SystemIcon(IDI_QUESTION));
        ASSERT_TRUE(gui::Answer(hBox, nAnswer));
        ASSERT_TRUE(Ui().Sync(proctest::kListingMs));
        if (nAnswer == IDNO)
        {
            EXPECT_EQ(proctest::ReadRows(m_hList).size(), 2u) << "a row went on No";
            EXPECT_FALSE(DeleteFileA(uses.file.c_str())) << "freed on No";
        }
    }
    ExpectNoMessageBox();
    current.bSelected = true;
    EXPECT_EQ(proctest::ReadRows(m_hList), std::vector<Row>{current});
    EXPECT_FALSE(gui::IsEnabled(hFree)) << "nothing left to free";

    CFileEntry entry(uses.file.c_str(), "");
    EXPECT_EQ(entry.Execute(FALSE), statusDeleted) << entry.m_dwLastError;
    EXPECT_FALSE(ts::Exists(uses.file));
    EXPECT_TRUE(user.IsRunning());
    // The program still writes through the number its file had; a file it opens afterwards must not get it.
    ts::WriteFile(go, "");
    EXPECT_EQ(user.WaitForExit(proctest::kListingMs), 10u) << "11: the stale write went through";
    EXPECT_EQ(ts::ReadFile(later), "");
    Close();
}

TEST_F(ProcessDlgTest, ANameThatDoesNotComeInTimeIsSkippedAndTheListSaysSo)
{
    TwoHolders holders("never answers.txt");
    ASSERT_TRUE(holders.IsReady());
    g_hReleaseNames = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_pfnRealFinalPathName = SystemCalls().pfnGetFinalPathNameByHandle;
    ASSERT_NE(g_pfnRealFinalPathName, nullptr);
    {
        ts::SystemCallOverride names(&CSystemCalls::pfnGetFinalPathNameByHandle, NameThatNeverComes);
        Open(holders.folder.Path());
        ExpectSeenRowAndLine(m_hList, holders, Text("1 个句柄没有及时应答，已跳过。"));
        Close();
    }
    // The worker that was given up ends once its call returns.
    SetEvent(g_hReleaseNames);
}

TEST_F(ProcessDlgTest, WithoutTheNewerNameCallHandlesAreNamedByTheirObjectNames)
{
    ts::TempFolder folder;
    Uses uses(folder / "uses");
    Loader user("proc_user.exe", uses.Args());
    ASSERT_TRUE(user.IsReady());
    // As before Vista.
    ts::SystemCallOverride names(&CSystemCalls::pfnGetFinalPathNameByHandle, PFN_FINAL_PATH_NAME(nullptr));
    Open(uses.root);
    EXPECT_EQ(Sorted(proctest::ReadRows(m_hList)),
              Sorted({proctest::UseRowOf(user, Text(kOpen), uses.file), proctest::UseRowOf(user, Text(kOpen), uses.handleFolder),
                      proctest::UseRowOf(user, Text(kCurrentFolder), uses.currentFolder),
                      proctest::UseRowOf(user, Text(kOpen), uses.inner)}));
    Close();
}

TEST_F(ProcessDlgTest, AProcessThatCannotBeExaminedIsCountedOnceAndTheListSaysSo)
{
    TwoHolders holders("refused.txt");
    ASSERT_TRUE(holders.IsReady());
    g_dwRefusedProcess = holders.hidden->Id();
    ts::SystemCallOverride open(&CSystemCalls::pfnOpenProcess, OpenProcessRefusingOne);
    Open(holders.folder.Path());
    // Both the module listing and the handle listing ask for the process; it counts once.
    ExpectSeenRowAndLine(m_hList, holders, Text("1 个进程无法检查，请以管理员身份运行以查看它们。"));
    Close();
}

TEST(NtPathTest, ObjectNamesBecomePathsThroughTheDevicesOfTheDriveLetters)
{
    const CDeviceMap devices = {{L"\\Device\\HarddiskVolume1", L"C:"},
                                {L"\\Device\\HarddiskVolume10", L"D:"},
                                {L"\\Device\\Mup", L"\\"}};
    const struct
    {
        const wchar_t* pszName;
        const wchar_t* pszPath;
    } cases[] = {
        {L"\\Device\\HarddiskVolume1\\dir\\file.txt", L"C:\\dir\\file.txt"},
        {L"\\device\\harddiskvolume1\\dir", L"C:\\dir"},
        {L"\\Device\\HarddiskVolume1", L"C:"},
        {L"\\Device\\HarddiskVolume10\\file.txt", L"D:\\file.txt"},
        {L"\\Device\\HarddiskVolume1x\\file.txt", L""},
        {L"\\Device\\Mup\\server\\share\\file.txt", L"\\\\server\\share\\file.txt"},
        {L"\\??\\C:\\dir\\file.txt", L"C:\\dir\\file.txt"},
        {L"\\??\\UNC\\server\\share", L"\\\\server\\share"},
        {L"\\Device\\NamedPipe\\pipe", L""},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_TRUE(MapNtPath(cases[i].pszName, devices) == cases[i].pszPath) << "case " << i;
}

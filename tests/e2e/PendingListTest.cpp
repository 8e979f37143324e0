// trivalen.exe /processlist over pending lists as the system keeps them: the "!" mark, chains of pairs, paths
// the ANSI code page cannot spell, and two runs at once.
#include "engine/PendingRegistry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using ts::Nt;
using ts::Quote;
using ts::Trivalen;

namespace
{
// The files of a folder, sorted, each as name=data.
std::vector<std::string> Files(const std::string& folder)
{
    // Subfolders, "." and ".." among them, are left out. A folder that cannot be listed gives the
    // same empty result as one without files.
    std::vector<std::string> items;
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return items;
    do
    {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            items.push_back(std::string(data.cFileName) + "=" + ts::ReadFile(folder + "\\" + data.cFileName));
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    // The system's listing order is not something to rely on, so the expected lists are compared
    // with a sorted one and must be written in that order themselves, such as "b=a" before "x=b".
    std::sort(items.begin(), items.end());
    return items;
}

// The pending list is one registry value for the whole system. A pair left by one test would be
// carried out by the next /processlist, so the list is cleared on both sides of each test.
class PendingList : public ::testing::Test
{
protected:
    void SetUp() override { ts::ClearPendingValues(); }
    void TearDown() override { ts::ClearPendingValues(); }
};

// Every file starts with its own name as its data, so the contents afterwards show which file went
// where: "b=a" means that b now holds what was a.
TEST_F(PendingList, ProcessListDoesWhatTheRestartWould)
{
    // Pending strings name files of the case's folder: "!" in front keeps the replace mark; "" is a delete's target.
    struct Case
    {
        const char* pszWhat;
        std::vector<std::string> files;
        // Names from files that are kept open during the run, so that their operations have to
        // wait.
        std::vector<std::string> held;
        // Flat pairs of source and target: {"a", "b", "b", "c"} is a to b, then b to c.
        std::vector<std::string> pending;
        // In this table 1 is a failure, 3 a replace, 4 a move and 6 an operation left for the
        // restart. A chain that ends in a delete still gives 4, from its first pair.
        DWORD dwExit;
        std::vector<std::string> filesAfter;
        // Same notation as pending. It is empty where nothing may stay registered, which includes
        // the pairs that failed.
        std::vector<std::string> pendingAfter;
    } cases[] = {
        {"without ! onto an existing file", {"a", "b"}, {}, {"a", "b"}, 1, {"a=a", "b=b"}, {}},
        {"with ! onto an existing file", {"a", "b"}, {}, {"a", "!b"}, 3, {"b=a"}, {}},
        {"without ! onto a new name", {"a"}, {}, {"a", "n"}, 4, {"n=a"}, {}},
        {"chain", {"a"}, {}, {"a", "b", "b", "c"}, 4, {"c=a"}, {}},
        {"chain ending in a delete", {"a"}, {}, {"a", "b", "b", ""}, 4, {}, {}},
        {"chain onto an existing file without !", {"a", "c"}, {}, {"a", "b", "b", "c"}, 1, {"b=a", "c=c"}, {}},
        {"chain whose first source has gone", {}, {}, {"gone", "b", "b", "c"}, 1, {}, {}},
        {"chain with its first source held", {"a"}, {"a"}, {"a", "b", "b", "!c"}, 6, {"a=a"}, {"a", "b", "b", "!c"}},
        {"with ! onto a new name, source held", {"a"}, {"a"}, {"a", "!n"}, 6, {"a=a"}, {"a", "!n"}},
        {"without ! onto a new name, source held", {"a"}, {"a"}, {"a", "n"}, 6, {"a=a"}, {"a", "n"}},
        {"without ! onto an existing file, source held", {"a", "b"}, {"a"}, {"a", "b"}, 1, {"a=a", "b=b"}, {}},
        {"without ! onto a file an earlier pair moves away", {"a", "b"}, {}, {"b", "x", "a", "b"}, 4, {"b=a", "x=b"}, {}},
        {"without ! onto a file whose delete waits", {"a", "b"}, {"b"}, {"b", "", "a", "b"}, 6, {"a=a", "b=b"},
         {"b", "", "a", "b"}},
        {"onto itself after a pair that takes it away", {"a"}, {"a"}, {"a", "x", "a", "a"}, 1, {"a=a"}, {"a", "x"}},
        {"onto itself in a chain", {"a"}, {"a"}, {"a", "b", "b", "b"}, 1, {"a=a"}, {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        ts::TempFolder folder;
        // With the folder in front, "b" becomes the NT path of b.txt and "!b" the same path with
        // "!" before its NT prefix. The empty string has to stay empty, or a delete would turn
        // into a move.
        auto path = [&](const std::string& s) {
            if (s.empty())
                return s;
            return s[0] == '!' ? "!" + Nt(folder / (s.substr(1) + ".txt")) : Nt(folder / (s + ".txt"));
        };
        for (const std::string& name : c.files)
            ts::WriteFile(folder / (name + ".txt"), name);
        std::vector<std::unique_ptr<ts::HeldFile>> holds;
        for (const std::string& name : c.held)
        {
            // Kept through pointers, so that the vector can grow without moving a holder that has
            // its file open.
            holds.push_back(std::make_unique<ts::HeldFile>(folder / (name + ".txt")));
            ASSERT_TRUE(holds.back()->IsHeld());
        }
        std::vector<std::string> pending, pendingAfter, filesAfter;
        for (const std::string& s : c.pending)
            pending.push_back(path(s));
        for (const std::string& s : c.pendingAfter)
            pendingAfter.push_back(path(s));
        // Only the name gets the extension: "b=a" becomes "b.txt=a", because the files were
        // written with their bare names as data.
        for (const std::string& s : c.filesAfter)
            filesAfter.push_back(s.substr(0, s.find('=')) + ".txt" + s.substr(s.find('=')));
        ts::WritePendingPairs(pending);

        EXPECT_EQ(Trivalen("/processlist"), c.dwExit);
        EXPECT_EQ(ts::ReadPendingPairs(), pendingAfter);
        // The files must be let go before Files opens each of them to read it.
        holds.clear();
        EXPECT_EQ(Files(folder.Path()), filesAfter);
        // SetUp runs once for the whole table, so the pairs that a case leaves pending are cleared
        // here before the next one.
        ts::ClearPendingValues();
    }
}

// True when the system's ANSI code page has no spelling of the text, which is what the case needs. The program
// itself sets UTF-8 (the test program too); its build without that setting runs under the system's, as Windows
// before 10 version 1903 runs every build.
bool IsUnspellable(const std::wstring& text)
{
    // GetACP would give this process's own UTF-8 setting, so the code page is asked of the system
    // locale.
    char szCodePage[16] = "";
    GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, szCodePage, sizeof(szCodePage));
    BOOL bDefault = FALSE;
    char buffer[MAX_PATH * 2];
    // The last argument is set when a character had to be replaced by the default one. For UTF-8
    // the call does not accept that argument and fails, which leaves bDefault FALSE: everything
    // can be spelled there.
    WideCharToMultiByte(static_cast<UINT>(atoi(szCodePage)), 0, text.c_str(), -1, buffer, sizeof(buffer), nullptr,
                        &bDefault);
    return bDefault != FALSE;
}

DWORD TrivalenSystemCodePage(const std::string& args)
{
    return ts::RunAndWait(Quote(ts::HelperPath("trivalen_syscp.exe")) + " " + args);
}

// Of the three pairs only the delete of free.txt can be spelled in the code page. The other two
// must neither run under a mangled name nor drop off the list.
TEST_F(PendingList, PairsTheCodePageCannotSpellStayPendingAndTheBackupKeepsEveryByte)
{
    ts::TempFolder folder;
    std::wstring wideFolder = ts::Wide(folder.Path());
    std::wstring hangul = wideFolder + L"\\\uD55C\uAE00.txt", emoji = wideFolder + L"\\\xD83D\xDE00.txt";
    ASSERT_TRUE(IsUnspellable(hangul) && IsUnspellable(emoji)) << "code page " << GetACP();
    ts::WideFile hangulFile(hangul);
    ASSERT_TRUE(hangulFile.IsMade());
    std::string free = folder / "free.txt", source = folder / "source.txt";
    ts::WriteFile(free, "free");
    ts::WriteFile(source, "source");

    std::wstring hangulDelete[] = {L"\\??\\" + hangul, L""};
    std::wstring moveToEmoji[] = {L"\\??\\" + ts::Wide(source), L"\\??\\" + emoji};
    std::string original = ts::WideMultiSz({hangulDelete[0], hangulDelete[1], L"\\??\\" + ts::Wide(free), L"",
                                            moveToEmoji[0], moveToEmoji[1]});
    // Written and read back as wide data, since an ANSI call would convert the paths and lose the
    // very characters under test.
    ts::WriteWideValue("PendingFileRenameOperations", REG_MULTI_SZ, original);

    // The exit code is that of the one delete that ran; the two pairs passed over do not make it a
    // failure or a delay.
    EXPECT_EQ(TrivalenSystemCodePage("/processlist"), 5u);
    EXPECT_FALSE(ts::Exists(free));
    EXPECT_EQ(ts::ReadFile(source), "source");
    EXPECT_NE(GetFileAttributesW(hangul.c_str()), INVALID_FILE_ATTRIBUTES);

    std::string value, backup;
    DWORD dwValueType = 0, dwBackupType = 0;
    ASSERT_TRUE(ts::ReadWideValue("PendingFileRenameOperations", value, &dwValueType));
    EXPECT_EQ(dwValueType, static_cast<DWORD>(REG_MULTI_SZ));
    // The remaining pairs keep their old order, with the middle one taken out from between them.
    EXPECT_TRUE(value == ts::WideMultiSz({hangulDelete[0], hangulDelete[1], moveToEmoji[0], moveToEmoji[1]}))
        << ::testing::PrintToString(value);
    ASSERT_TRUE(ts::ReadWideValue("PendingFileRenameOperations.Backup", backup, &dwBackupType));
    EXPECT_EQ(dwBackupType, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_TRUE(backup == original) << ::testing::PrintToString(backup);
}

TEST_F(PendingList, ARunRegistersNothingWhileAnotherHoldsTheList)
{
    ts::TempFolder folder;
    std::string held = folder / "held.txt";
    ts::WriteFile(held, "held");
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());
    PROCESS_INFORMATION pi = {};
    {
        // The lock lives only in this block. It has to be released before the long wait below,
        // because the other process cannot finish until it gets the list.
        CPendingListLock lock;
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        std::string cmd = Quote(ts::TrivalenExe()) + " " + Quote(held);
        ASSERT_TRUE(CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CloseHandle(pi.hThread);
        // A timeout is the wanted result: the process is still waiting for the lock, and has not
        // given up with an error.
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 2000), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_TRUE(ts::ReadPendingPairs().empty());
    }
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD dwExit = 0;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(dwExit, 6u);
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(held), ""}));
}

TEST_F(PendingList, TwoRunsAtOnceLeaveEveryOperationPendingExactlyOnce)
{
    const int kFiles = 300;
    ts::TempFolder folder;
    std::vector<std::string> pending;
    std::vector<HANDLE> holds;
    // This process holds the files: sharing is enforced between Wine processes, the holder's own included.
    for (int i = 0; i < kFiles; ++i)
    {
        std::string path = folder / ("held" + std::to_string(i) + ".txt");
        ts::WriteFile(path, path);
        // Share mode 0 refuses any other open of the file while this handle lives, so both runs
        // find every delete blocked.
        HANDLE hFile = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(hFile, INVALID_HANDLE_VALUE) << path;
        holds.push_back(hFile);
        pending.push_back(Nt(path));
        pending.push_back("");
    }
    ts::WritePendingPairs(pending);

    PROCESS_INFORMATION runs[2] = {};
    // Both processes are started before either is waited for, so that they can compete for the
    // list.
    for (PROCESS_INFORMATION& pi : runs)
    {
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        std::string cmd = Quote(ts::TrivalenExe()) + " /processlist";
        ASSERT_TRUE(CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CloseHandle(pi.hThread);
    }
    for (PROCESS_INFORMATION& pi : runs)
    {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 240000), WAIT_OBJECT_0);
        DWORD dwExit = 0;
        GetExitCodeProcess(pi.hProcess, &dwExit);
        // Both must report a delay. A run that found the list empty while the other had taken it
        // off would have nothing to delay.
        EXPECT_EQ(dwExit, 6u);
        CloseHandle(pi.hProcess);
    }

    std::vector<std::string> after = ts::ReadPendingPairs();
    // 300 deletes are 600 strings. A lost pair would make the list shorter, and one registered by
    // both runs would make it longer.
    EXPECT_EQ(after.size(), pending.size());
    EXPECT_TRUE(after == pending) << "each of the " << kFiles << " deletes once, in the old order";
    for (HANDLE hFile : holds)
        CloseHandle(hFile);
}
} // namespace

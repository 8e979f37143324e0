// trivalen.exe /processlist over pending lists as the system keeps them: the "!" mark, chains of pairs, paths
// the ANSI code page cannot spell, and two runs at once.
#include "engine/PendingListLock.h"
#include "engine/PendingRegistry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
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
    std::vector<std::string> items;
    WIN32_FIND_DATAA data;
    CFindFile find;
    if (!find.FindFirst((folder + "\\*").c_str(), &data))
        return items;
    do
    {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            items.push_back(std::string(data.cFileName) + "=" + ts::ReadFile(folder + "\\" + data.cFileName));
    } while (find.FindNext(&data));
    std::sort(items.begin(), items.end());
    return items;
}

// The executable under test started with the arguments, not waited for; an invalid handle when it did not start.
void StartTrivalen(const std::string& args, CHandle& process)
{
    ts::StartProcess(Quote(ts::TrivalenExe()) + " " + args, process);
}

class PendingList : public ::testing::Test
{
protected:
    void SetUp() override { ts::ClearPendingValues(); }
    void TearDown() override { ts::ClearPendingValues(); }
};

TEST_F(PendingList, ProcessListDoesWhatTheRestartWould)
{
    // Pending strings name files of the case's folder: "!" in front keeps the replace mark; "" is a delete's target.
    struct Case
    {
        const char* pszWhat;
        std::vector<std::string> files;
        std::vector<std::string> held;
        std::vector<std::string> pending;
        DWORD dwExit;
        std::vector<std::string> filesAfter;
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
            holds.push_back(std::make_unique<ts::HeldFile>(folder / (name + ".txt")));
            ASSERT_TRUE(holds.back()->IsHeld());
        }
        std::vector<std::string> pending, pendingAfter, filesAfter;
        for (const std::string& s : c.pending)
            pending.push_back(path(s));
        for (const std::string& s : c.pendingAfter)
            pendingAfter.push_back(path(s));
        for (const std::string& s : c.filesAfter)
            filesAfter.push_back(s.substr(0, s.find('=')) + ".txt" + s.substr(s.find('=')));
        ts::WritePendingPairs(pending);

        EXPECT_EQ(Trivalen("/processlist"), c.dwExit);
        EXPECT_EQ(ts::ReadPendingPairs(), pendingAfter);
        holds.clear();
        EXPECT_EQ(Files(folder.Path()), filesAfter);
        ts::ClearPendingValues();
    }
}

// True when the system's ANSI code page has no spelling of the text, which is what the case needs. The program
// itself sets UTF-8 (the test program too); its build without that setting runs under the system's, as Windows
// before 10 version 1903 runs every build.
bool IsUnspellable(const std::wstring& text)
{
    char szCodePage[16] = "";
    GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, szCodePage, sizeof(szCodePage));
    BOOL bDefault = FALSE;
    char buffer[MAX_PATH * 2];
    WideCharToMultiByte(static_cast<UINT>(atoi(szCodePage)), 0, text.c_str(), -1, buffer, sizeof(buffer), nullptr,
                        &bDefault);
    return bDefault != FALSE;
}

DWORD TrivalenSystemCodePage(const std::string& args)
{
    return ts::RunAndWait(Quote(ts::HelperPath("trivalen_syscp.exe")) + " " + args);
}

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
    ts::WriteWideValue("PendingFileRenameOperations", REG_MULTI_SZ, original);

    // The free delete is done; the two pairs that the build without the UTF-8 setting cannot spell wait for the
    // restart, which carries them out.
    EXPECT_EQ(TrivalenSystemCodePage("/processlist"), 6u);
    EXPECT_FALSE(ts::Exists(free));
    EXPECT_EQ(ts::ReadFile(source), "source");
    EXPECT_NE(GetFileAttributesW(hangul.c_str()), INVALID_FILE_ATTRIBUTES);

    std::string value, backup;
    DWORD dwValueType = 0, dwBackupType = 0;
    ASSERT_TRUE(ts::ReadWideValue("PendingFileRenameOperations", value, &dwValueType));
    EXPECT_EQ(dwValueType, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_TRUE(value == ts::WideMultiSz({hangulDelete[0], hangulDelete[1], moveToEmoji[0], moveToEmoji[1]}))
        << ::testing::PrintToString(value);
    ASSERT_TRUE(ts::ReadWideValue("PendingFileRenameOperations.Backup", backup, &dwBackupType));
    EXPECT_EQ(dwBackupType, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_TRUE(backup == original) << ::testing::PrintToString(backup);
}

// A file and its folders under a path longer than MAX_PATH, made and removed through the wide functions, which
// take such paths where the ANSI ones answer ERROR_FILENAME_EXCED_RANGE.
class LongPathFile
{
public:
    explicit LongPathFile(const std::string& folder)
    {
        std::wstring path = L"\\\\?\\" + ts::Wide(folder);
        for (wchar_t c : {L'a', L'b', L'c'})
        {
            path += L"\\" + std::wstring(90, c);
            CreateDirectoryW(path.c_str(), nullptr);
            m_folders.insert(m_folders.begin(), path);
        }
        m_file = path + L"\\long.txt";
        CHandle file(CreateFileW(m_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        m_bMade = file.IsValid();
    }
    ~LongPathFile()
    {
        DeleteFileW(m_file.c_str());
        for (const std::wstring& folder : m_folders)
            RemoveDirectoryW(folder.c_str());
    }
    bool IsMade() const { return m_bMade; }
    bool Exists() const { return GetFileAttributesW(m_file.c_str()) != INVALID_FILE_ATTRIBUTES; }
    // As the pending list spells it.
    std::wstring Pending() const { return L"\\??\\" + m_file.substr(4); }

private:
    std::wstring m_file;
    std::vector<std::wstring> m_folders;
    bool m_bMade = false;
};

// What the program cannot carry out it neither runs nor takes off: a pair of a form it does not know (the servicing
// stack's "*1\??\..."), a network path. The run does the rest, a source past MAX_PATH included, ends with 1, and
// leaves those pairs pending in their order; the backup is the old list.
TEST_F(PendingList, WhatTheRunCannotCarryOutStaysPendingAndTheRunFails)
{
    ts::TempFolder folder;
    LongPathFile longFile(folder.Path());
    ASSERT_TRUE(longFile.IsMade());
    std::string d = folder / "d.txt", e = folder / "e.txt", free = folder / "free.txt";
    for (const std::string& path : {d, e, free})
        ts::WriteFile(path, path);
    std::wstring prefixed[] = {L"*1\\??\\" + ts::Wide(d), L"", L"*2\\??\\" + ts::Wide(e), L"\\??\\" + ts::Wide(folder / "e2.txt")};
    std::wstring network[] = {L"\\??\\UNC\\server\\share\\x.txt", L""};
    std::wstring longSource[] = {longFile.Pending(), L""};
    std::string original = ts::WideMultiSz({prefixed[0], prefixed[1], L"\\??\\" + ts::Wide(free), L"", longSource[0],
                                            longSource[1], prefixed[2], prefixed[3], network[0], network[1]});
    ts::WriteWideValue(kPendingValue, REG_MULTI_SZ, original);

    EXPECT_EQ(Trivalen("/processlist"), 1u);
    EXPECT_FALSE(ts::Exists(free));
    for (const std::string& path : {d, e})
        EXPECT_EQ(ts::ReadFile(path), path);
    EXPECT_FALSE(longFile.Exists());
    std::string value, backup;
    ASSERT_TRUE(ts::ReadWideValue(kPendingValue, value));
    EXPECT_TRUE(value == ts::WideMultiSz({prefixed[0], prefixed[1], prefixed[2], prefixed[3], network[0], network[1]}))
        << ::testing::PrintToString(value);
    ASSERT_TRUE(ts::ReadWideValue(kPendingBackupValue, backup));
    EXPECT_TRUE(backup == original);
}

// The system reads a REG_BINARY list as the UTF-16 text of a REG_MULTI_SZ one, and so does the run: it carries the
// list out, and what is still held is registered again. A list of any other type it cannot read: the run ends with
// 1 and leaves it as it was.
TEST_F(PendingList, ABinaryListIsRunAsTheSystemReadsItAndAListOfAnotherTypeIsLeftAlone)
{
    ts::TempFolder folder;
    std::string held = folder / "held.txt", free = folder / "free.txt";
    ts::WriteFile(held, "held");
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());
    std::string list = ts::WideMultiSz({ts::Wide(Nt(free)), L"", ts::Wide(Nt(held)), L""});
    const struct
    {
        DWORD dwType;
        DWORD dwExit;
    } cases[] = {{REG_BINARY, 6}, {REG_SZ, 1}, {REG_EXPAND_SZ, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("type " + std::to_string(c.dwType));
        ts::ClearPendingValues();
        ts::WriteFile(free, "free");
        ts::WriteWideValue(kPendingValue, c.dwType, list);

        EXPECT_EQ(Trivalen("/processlist"), c.dwExit);
        std::string value, backup;
        DWORD dwType = 0, dwBackupType = 0;
        ASSERT_TRUE(ts::ReadWideValue(kPendingValue, value, &dwType));
        bool bRun = c.dwExit == 6;
        EXPECT_EQ(ts::Exists(free), !bRun);
        EXPECT_EQ(dwType, bRun ? static_cast<DWORD>(REG_MULTI_SZ) : c.dwType);
        EXPECT_TRUE(value == (bRun ? ts::WideMultiSz({ts::Wide(Nt(held)), L""}) : list));
        EXPECT_EQ(ts::ReadWideValue(kPendingBackupValue, backup, &dwBackupType), bRun);
        if (bRun)
            EXPECT_TRUE(backup == list && dwBackupType == c.dwType) << "the backup is the old value byte for byte";
    }
}

TEST_F(PendingList, ARunRegistersNothingWhileAnotherHoldsTheList)
{
    ts::TempFolder folder;
    std::string held = folder / "held.txt";
    ts::WriteFile(held, "held");
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());
    CHandle run;
    {
        CPendingListLock lock;
        StartTrivalen(Quote(held), run);
        ASSERT_TRUE(run.IsValid());
        EXPECT_EQ(WaitForSingleObject(run, 2000), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_TRUE(ts::ReadPendingPairs().empty());
    }
    EXPECT_EQ(ts::WaitForExit(run, 60000), 6u);
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(held), ""}));
}

// Another process in the way of the lock: one that holds the mutex and never lets go, or one whose event has
// taken its name. A run waits a bounded time for the first and not at all for the second, then ends with 1,
// having changed nothing: no list taken off, no file deleted, nothing registered.
TEST_F(PendingList, ARunRefusesWhenItCannotHaveTheList)
{
    ts::TempFolder folder;
    std::string held = folder / "held.txt", free = folder / "free.txt";
    ts::WriteFile(held, "held");
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());
    for (ts::LockBlocker blocker : {ts::lockEvent, ts::lockMutex})
    {
        SCOPED_TRACE(blocker == ts::lockMutex ? "the mutex held" : "its name taken by an event");
        ts::WriteFile(free, "free");
        std::vector<std::string> pending = {Nt(free), "", Nt(held), ""};
        ts::WritePendingPairs(pending);
        ts::HeldLock blocking(blocker);
        ASSERT_TRUE(blocking.IsHeld());

        // Both kinds of run at once, so that they wait out their time together.
        DWORD dwStart = GetTickCount();
        CHandle list, run;
        StartTrivalen("/processlist", list);
        StartTrivalen(Quote(held), run);
        EXPECT_EQ(ts::WaitForExit(list, 60000), 1u);
        EXPECT_EQ(ts::WaitForExit(run, 60000), 1u);
        DWORD dwTook = GetTickCount() - dwStart;
        if (blocker == ts::lockMutex)
            EXPECT_GE(dwTook, kPendingListWaitMs - 1000) << "refused without waiting";
        else
            EXPECT_LT(dwTook, kPendingListWaitMs - 1000) << "waited for a lock that cannot be had";
        EXPECT_EQ(ts::ReadPendingPairs(), pending);
        std::string backup;
        EXPECT_FALSE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue, backup));
        EXPECT_TRUE(ts::Exists(free));
    }
}

// A run given a file whose operation is pending already (another run registered it meanwhile) does not register
// it again where the list ends what it does to that file with this very operation: the restart would only try it
// twice. Where a later pair touches the file, the new operation goes after it.
TEST_F(PendingList, AnOperationPendingAlreadyIsNotRegisteredTwice)
{
    ts::TempFolder folder;
    std::string held = folder / "held.txt", other = folder / "other.txt", away = folder / "away.txt";
    ts::WriteFile(held, "held");
    ts::WriteFile(other, "other");
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());
    std::string upper = Nt(held);
    CharUpperA(&upper[0]);
    const struct
    {
        const char* pszWhat;
        std::vector<std::string> pending;
        std::vector<std::string> added;
    } cases[] = {
        {"its delete pending", {Nt(held), "", Nt(other), ""}, {}},
        {"in other letter case", {upper, "", Nt(other), ""}, {}},
        {"a later pair onto it", {Nt(held), "", Nt(other), Nt(held)}, {Nt(held), ""}},
        {"its move pending instead", {Nt(held), Nt(away)}, {Nt(held), ""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        ts::WritePendingPairs(c.pending);
        EXPECT_EQ(Trivalen(Quote(held)), 6u);
        std::vector<std::string> expected = c.pending;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(ts::ReadPendingPairs(), expected);
    }
}

TEST_F(PendingList, TwoRunsAtOnceLeaveEveryOperationPendingExactlyOnce)
{
    const int kFiles = 300;
    ts::TempFolder folder;
    std::vector<std::string> pending;
    std::deque<CHandle> holds;
    // This process holds the files: sharing is enforced between Wine processes, the holder's own included.
    for (int i = 0; i < kFiles; ++i)
    {
        std::string path = folder / ("held" + std::to_string(i) + ".txt");
        ts::WriteFile(path, path);
        holds.emplace_back(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holds.back().IsValid()) << path;
        pending.push_back(Nt(path));
        pending.push_back("");
    }
    ts::WritePendingPairs(pending);

    CHandle runs[2];
    for (CHandle& run : runs)
        StartTrivalen("/processlist", run);
    for (CHandle& run : runs)
        EXPECT_EQ(ts::WaitForExit(run, 240000), 6u);

    std::vector<std::string> after = ts::ReadPendingPairs();
    EXPECT_EQ(after.size(), pending.size());
    EXPECT_TRUE(after == pending) << "each of the " << kFiles << " deletes once, in the old order";
}
} // namespace

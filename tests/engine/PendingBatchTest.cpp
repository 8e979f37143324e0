#include "engine/BatchRun.h"
#include "engine/PendingOperations.h"
#include "engine/PendingRegistry.h"
#include "framework/Strings.h"
#include "tests/support/SystemCallOverride.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using ts::Nt;

class PendingBatchTest : public ::testing::Test
{
protected:
    void SetUp() override { ts::ClearPendingValues(); }
    void TearDown() override { ts::ClearPendingValues(); }

    ts::TempFolder m_folder;
};

// The value exactly as the system holds it: type and UTF-16 bytes, terminators included.
std::string RawPendingValue(DWORD& dwType)
{
    std::string data;
    dwType = 0;
    ts::ReadWideValue(kPendingValue, data, &dwType);
    return data;
}

// The same operations once through MoveFileEx one by one and once through one batch, each into a fresh value:
// the batch writes the bytes that the system itself would have stored.
TEST_F(PendingBatchTest, OneWriteStoresWhatMoveFileExStoresPairByPair)
{
    ts::MakeFolder(m_folder / "a folder");
    ts::WriteFile(m_folder / "existing target.dll", "old");
    char szCurrent[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, szCurrent);
    SetCurrentDirectoryA(m_folder.Path().c_str());
    std::string folder = m_folder / "a folder", existing = m_folder / "existing target.dll";
    // Longer than MAX_PATH, which only the wide calls reach.
    std::string longName =
        "\\\\?\\" + m_folder.Path() + "\\" + std::string(150, 'l') + "\\" + std::string(150, 'm') + ".txt";
    const struct
    {
        const char* pszName;
        std::string source;
        std::string target;  // empty: delete
        bool bReplace;
    } cases[] = {
        {"delete, blanks in the name", m_folder / "old file.txt", "", false},
        {"replace", m_folder / "new file.dll", existing, true},
        {"move onto a new name", m_folder / "a.txt", m_folder / "b c.txt", false},
        {"delete of a folder", folder, "", false},
        {"move onto a folder", m_folder / "d.txt", folder, false},
        {"network paths", "\\\\server\\share\\dir\\e f.txt", "\\\\server\\share\\g.txt", true},
        {"long form", longName, longName + ".new", false},
        {"relative path", "relative.txt", "..\\up.txt", false},
        {"names outside the code page", m_folder / ts::Ansi(u8"한글😀.txt"), m_folder / ts::Ansi(u8"Данные 中文.txt"),
         true},
        {"folder moved", folder, m_folder / "moved folder", false},
    };

    for (const auto& c : cases)
    {
        DWORD dwFlags = MOVEFILE_DELAY_UNTIL_REBOOT | (c.bReplace ? MOVEFILE_REPLACE_EXISTING : 0);
        std::wstring source = NameToWide(c.source), target = NameToWide(c.target);
        EXPECT_TRUE(MoveFileExW(source.c_str(), c.target.empty() ? nullptr : target.c_str(), dwFlags))
            << c.pszName << ": " << GetLastError();
    }
    DWORD dwSystemType = 0, dwBatchType = 0;
    std::string bySystem = RawPendingValue(dwSystemType);
    ts::ClearPendingValues();
    {
        CDelayedBatch batch;
        for (const auto& c : cases)
            EXPECT_TRUE(ScheduleDelayedOperation(c.source.c_str(), c.target.c_str(),
                                                 c.bReplace ? replaceExisting : replaceNever));
        EXPECT_EQ(batch.GetCount(), sizeof(cases) / sizeof(cases[0]));
        DWORD dwType = 0;
        EXPECT_TRUE(RawPendingValue(dwType).empty()) << "nothing reaches the list before the write";
        batch.Write();
        for (size_t i = 0; i < batch.GetCount(); ++i)
            EXPECT_EQ(batch.GetError(i), 0u) << cases[i].pszName;
    }
    std::string byBatch = RawPendingValue(dwBatchType);
    SetCurrentDirectoryA(szCurrent);
    EXPECT_EQ(dwSystemType, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(dwBatchType, dwSystemType);
    EXPECT_EQ(byBatch.size(), bySystem.size());
    EXPECT_TRUE(byBatch == bySystem) << ::testing::PrintToString(ts::Narrow(std::wstring(
        reinterpret_cast<const wchar_t*>(byBatch.data()), byBatch.size() / sizeof(wchar_t))));
}

// Another program registers with MoveFileEx, which knows nothing of the program's lock, while a batch is written:
// every pair of both is on the list once, each program's in its order, the batch's together. A round whose other
// program Wine ended early is run again.
TEST_F(PendingBatchTest, PairsAnotherProgramAddsWhileABatchIsWrittenStay)
{
    const int kBatch = 2000, kRegistered = 1500, kRounds = 3;
    std::vector<std::string> ours, before = {Nt(m_folder / "before.txt"), ""};
    for (int i = 0; i < kBatch; ++i)
    {
        ours.push_back(Nt(m_folder / ("batch" + std::to_string(i) + ".txt")));
        ours.push_back("");
    }
    std::vector<std::string> theirs = ts::RegisteredPairs(m_folder.Path(), kRegistered);
    theirs.insert(theirs.begin(), before.begin(), before.end());
    int nRound = 0;
    for (int nTries = 0; nRound < kRounds && nTries < 2 * kRounds; ++nTries)
    {
        SCOPED_TRACE("round " + std::to_string(nRound));
        ts::ClearPendingValues();
        ts::WritePendingPairs(before);
        bool bWritten = true;
        DWORD dwFailed = ts::RegisterMeanwhile(m_folder.Path(), kRegistered, [&] {
            CDelayedBatch batch;
            for (int i = 0; i < kBatch; ++i)
                ScheduleDelayedOperation((m_folder / ("batch" + std::to_string(i) + ".txt")).c_str(), nullptr);
            Sleep(100 * nRound);
            batch.Write();
            for (int i = 0; i < kBatch; ++i)
                bWritten = bWritten && batch.GetError(i) == 0;
        });
        if (dwFailed != 0)
            continue;
        EXPECT_TRUE(bWritten);
        std::vector<std::string> after = ts::ReadPendingPairs(), others;
        auto first = std::find(after.begin(), after.end(), ours.front());
        ASSERT_NE(first, after.end());
        size_t nAt = static_cast<size_t>(first - after.begin());
        EXPECT_TRUE(nAt % 2 == 0 && after.size() >= nAt + ours.size() &&
                    std::equal(ours.begin(), ours.end(), after.begin() + nAt))
            << "the batch's pairs together, in their order";
        others.assign(after.begin(), after.begin() + nAt);
        if (after.size() >= nAt + ours.size())
            others.insert(others.end(), after.begin() + nAt + ours.size(), after.end());
        EXPECT_TRUE(others == theirs) << "what stood there and each of the other program's pairs once, in order";
        ++nRound;
    }
    EXPECT_EQ(nRound, kRounds) << "Wine ended the other program early too often";
}

using SetValueOverride = ts::SystemCallOverride<decltype(CSystemCalls::pfnRegSetValueExW)>;
LONG g_lSetValueError = ERROR_SUCCESS;

// As root, Wine never refuses to write a value of the Session Manager key.
LONG WINAPI RefusingSetValue(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD)
{
    return g_lSetValueError;
}

// A folder delete with files in use: what it registers is appended to what stood there, files before their folder;
// when the write is refused, the list stays as it was, nothing of the run claims to wait for the restart, and a
// read-only flag cleared for the restart comes back.
TEST_F(PendingBatchTest, ARunWaitsForTheRestartOnlyWhenItsWriteStands)
{
    std::vector<std::string> before = {Nt(m_folder / "other.txt"), ""};
    for (bool bRefused : {true, false})
    {
        SCOPED_TRACE(bRefused ? "write refused" : "written");
        ts::WritePendingPairs(before);
        std::string folder = m_folder / "tree", a = folder + "\\a.txt", b = folder + "\\b.txt";
        ts::MakeFolder(folder);
        ts::WriteFile(a, "a");
        ts::WriteFile(b, "b");
        SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_READONLY);
        ts::HeldFile heldA(a), heldB(b);
        ASSERT_TRUE(heldA.IsHeld() && heldB.IsHeld());
        CEntryArray entries;
        ASSERT_EQ(AddFolderForDelete(entries, folder.c_str()), 0u);
        RunOutcome outcome;
        {
            std::unique_ptr<SetValueOverride> setValue;
            if (bRefused)
                setValue = std::make_unique<SetValueOverride>(&CSystemCalls::pfnRegSetValueExW, RefusingSetValue);
            g_lSetValueError = ERROR_ACCESS_DENIED;
            outcome = ExecuteAll(entries, FALSE);
        }
        std::vector<std::string> expected = before;
        for (const std::unique_ptr<CFileEntry>& pEntry : entries)
        {
            EXPECT_EQ(pEntry->m_nStatus, bRefused ? statusFailed : statusDelayed) << pEntry->m_strSource;
            EXPECT_EQ(pEntry->m_dwLastError, bRefused ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : 0u);
            expected.push_back(Nt(pEntry->m_strSource));
            expected.push_back("");
        }
        EXPECT_EQ(entries.size(), 3u);
        EXPECT_EQ(outcome.nResult, bRefused ? statusFailed : statusDelayed);
        EXPECT_EQ(outcome.nDelayed, bRefused ? 0 : 3);
        EXPECT_EQ(outcome.nFailed, bRefused ? 3 : 0);
        EXPECT_EQ(ts::ReadPendingPairs(), bRefused ? before : expected);
        // The restart deletes no read-only file: the flag stays cleared only for a delete that it will carry out.
        EXPECT_EQ((GetFileAttributesA(a.c_str()) & FILE_ATTRIBUTE_READONLY) != 0, bRefused);
        heldA.Release();
        SetFileAttributesA(a.c_str(), FILE_ATTRIBUTE_NORMAL);
        heldB.Release();
        ts::RemoveTree(folder);
    }
}
} // namespace

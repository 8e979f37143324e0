#include "engine/BatchRun.h"
#include "engine/PendingRegistry.h"
#include "engine/RunReport.h"
#include "tests/support/SystemCallOverride.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using ts::Nt;

namespace
{
// Each test gets a new fixture object and so its own m_temp, while the pending list is shared by
// the whole system and has to be cleared. Holders declared in a test body are destroyed before
// m_temp, so their files are free by then.
class BatchRunTest : public ::testing::Test
{
protected:
    void SetUp() override { ts::ClearPendingValues(); }
    void TearDown() override { ts::ClearPendingValues(); }

    ts::TempFolder m_temp;
};

// Gives the sources in array order, which is what the checks on order rely on.
std::vector<std::string> Sources(const CEntryArray& entries)
{
    std::vector<std::string> sources;
    for (const std::unique_ptr<CFileEntry>& pEntry : entries)
        sources.push_back(pEntry->m_strSource);
    return sources;
}

// A missing string gives v.size(), so a test that the index is less than the size is a test that
// the string is there.
size_t IndexOf(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) - v.begin();
}
} // namespace

// A folder can be removed only when it is empty, so everything inside it has to come earlier in
// the array.
TEST_F(BatchRunTest, ExpandsChildrenBeforeTheirFolder)
{
    std::string f = m_temp / "F";
    ts::MakeFolder(f);
    ts::WriteFile(f + "\\a", "");
    ts::WriteFile(f + "\\b", "");
    ts::MakeFolder(f + "\\S");
    ts::WriteFile(f + "\\S\\c", "");
    // A hidden and read-only file must still be listed, and its attributes must not stop the
    // delete, or F could not be removed.
    SetFileAttributesA((f + "\\b").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);

    CEntryArray entries;
    ASSERT_EQ(AddFolderForDelete(entries, f.c_str()), 0u);
    std::vector<std::string> sources = Sources(entries);
    // The five are a, b, S, S\c and F itself.
    ASSERT_EQ(sources.size(), 5u);
    EXPECT_EQ(sources.back(), f);
    EXPECT_LT(IndexOf(sources, f + "\\S\\c"), IndexOf(sources, f + "\\S"));
    EXPECT_LT(IndexOf(sources, f + "\\a"), sources.size());
    EXPECT_LT(IndexOf(sources, f + "\\b"), sources.size());
    for (const std::unique_ptr<CFileEntry>& pEntry : entries)
    {
        EXPECT_EQ(pEntry->m_nAction, actionDelete) << pEntry->m_strSource;
        // Taken from the listing, as a fresh entry would find it.
        EXPECT_EQ(pEntry->m_bFolder, CFileEntry(pEntry->m_strSource.c_str(), nullptr).m_bFolder) << pEntry->m_strSource;
    }

    // This expands the folder again by itself; the entries above were only listed and never
    // executed, so all the files are still there.
    EXPECT_EQ(RunFolderDelete(f.c_str()), statusDeleted);
    EXPECT_FALSE(ts::Exists(f));
}

TEST_F(BatchRunTest, EmptyAndUnlistableFolders)
{
    std::string empty = m_temp / "empty";
    ts::MakeFolder(empty);
    CEntryArray entries;
    ASSERT_EQ(AddFolderForDelete(entries, empty.c_str()), 0u);
    EXPECT_EQ(Sources(entries), std::vector<std::string>{empty});

    // A missing folder is a failure here, not a delete that is already done.
    EXPECT_EQ(RunFolderDelete((m_temp / "missing").c_str()), statusFailed);
    // The path has 3 + 252 = 255 characters and names a folder that the test does not create.
    std::string deep = "C:\\" + std::string(252, 'd');
    // Emptied first, so that the check below shows that a failed expansion adds nothing.
    entries.clear();
    EXPECT_NE(ExpandFolder(entries, deep.c_str()), 0u);
    EXPECT_TRUE(entries.empty());
}

// The held file keeps S from being empty, and S in turn keeps F, so all three are delayed. Only
// free.txt goes at once.
TEST_F(BatchRunTest, HeldFileDelaysItselfAndItsFolders)
{
    std::string f = m_temp / "F";
    ts::MakeFolder(f);
    ts::MakeFolder(f + "\\S");
    ts::WriteFile(f + "\\S\\held.txt", "x");
    ts::WriteFile(f + "\\free.txt", "x");
    ts::HeldFile holder(f + "\\S\\held.txt");
    ASSERT_TRUE(holder.IsHeld());

    EXPECT_EQ(RunFolderDelete(f.c_str()), statusDelayed);
    EXPECT_FALSE(ts::Exists(f + "\\free.txt"));
    // The order matters to the restart, which works through the list from the front: the file,
    // then S, then F, each folder empty by the time its turn comes.
    EXPECT_EQ(ts::ReadPendingPairs(),
              (std::vector<std::string>{Nt(f + "\\S\\held.txt"), "", Nt(f + "\\S"), "", Nt(f), ""}));
}

TEST_F(BatchRunTest, LinkedFolderIsRemovedAsItselfNotEmptied)
{
    std::string other = m_temp / "other";
    ts::MakeFolder(other);
    ts::WriteFile(other + "\\keep1.txt", "1");
    ts::WriteFile(other + "\\keep2.txt", "2");
    std::string f = m_temp / "F";
    ts::MakeFolder(f);
    ts::WriteFile(f + "\\mine.txt", "x");
    ASSERT_TRUE(ts::MakeSymbolicLink(other, f + "\\link"));

    CEntryArray entries;
    ASSERT_EQ(AddFolderForDelete(entries, f.c_str()), 0u);
    std::vector<std::string> sources = Sources(entries);
    // The three are mine.txt, the link and F. Had the expansion followed the link, keep1.txt and
    // keep2.txt would make it five.
    EXPECT_EQ(sources.size(), 3u);
    EXPECT_LT(IndexOf(sources, f + "\\link"), sources.size());

    RunFolderDelete(f.c_str());
    EXPECT_FALSE(ts::Exists(f + "\\mine.txt"));
    EXPECT_EQ(ts::ReadFile(other + "\\keep1.txt"), "1");
    EXPECT_EQ(ts::ReadFile(other + "\\keep2.txt"), "2");
    ts::RemoveTree(f + "\\link");
}

namespace
{
// Builds an entry whose run ends in the given status.
class StatusFactory
{
public:
    // The folder is kept by reference and must outlive the factory. The file named by held must
    // stay open while the entries run, or the delayed ones would delete it.
    StatusFactory(const ts::TempFolder& temp, const std::string& held) : m_temp(temp), m_held(held) {}

    // The status only comes about when the entry is executed; this prepares the files that lead to
    // it. Each call takes a new number, f1, f2 and so on, so that entries of one batch do not
    // disturb each other.
    std::unique_ptr<CFileEntry> Make(int nStatus)
    {
        std::string name = m_temp / ("f" + std::to_string(++m_n));
        switch (nStatus)
        {
        // No file is made under this name, so the delete has nothing to work on.
        case statusFailed:
            return std::make_unique<CFileEntry>((name + ".missing").c_str(), "");
        case statusNoDowngrade:
            CopyFileA(ts::HelperPath("ver_1_0_0_0.dll").c_str(), (name + ".old").c_str(), FALSE);
            CopyFileA(ts::HelperPath("ver_2_0_0_0.dll").c_str(), (name + ".new").c_str(), FALSE);
            return std::make_unique<CFileEntry>((name + ".old").c_str(), (name + ".new").c_str());
        // The target exists beforehand, which is what makes this a replace; the move below differs
        // only in that its target name is free.
        case statusReplaced:
            ts::WriteFile(name + ".a", "a");
            ts::WriteFile(name + ".b", "b");
            return std::make_unique<CFileEntry>((name + ".a").c_str(), (name + ".b").c_str());
        case statusMoved:
            ts::WriteFile(name, "a");
            return std::make_unique<CFileEntry>(name.c_str(), (name + ".moved").c_str());
        case statusDeleted:
            ts::WriteFile(name, "a");
            return std::make_unique<CFileEntry>(name.c_str(), "");
        // Meant for statusDelayed. All such entries share the one held file.
        default:
            return std::make_unique<CFileEntry>(m_held.c_str(), "");
        }
    }

private:
    const ts::TempFolder& m_temp;
    std::string m_held;
    int m_n = 0;
};
} // namespace

// The table shows how statuses fold into one: the first failure wins wherever it stands, then a
// delay, then the first success. So {delayed, failed} gives failed, {replaced, delayed} gives
// delayed, and {moved, deleted} gives moved.
TEST_F(BatchRunTest, ExecuteAllCountsAndFoldsTheResults)
{
    std::string held = m_temp / "held.txt";
    ts::WriteFile(held, "x");
    ts::HeldFile holder(held);
    StatusFactory factory(m_temp, held);
    struct Case
    {
        std::vector<int> statuses;
        int nResult;
        // A refused downgrade counts as a failure, so {no downgrade, failed} gives 2 failed. An
        // empty batch gives zeros throughout.
        int nSucceeded, nFailed, nDelayed;
    } cases[] = {
        {{statusDelayed, statusFailed}, statusFailed, 0, 1, 1},
        {{statusFailed, statusDelayed}, statusFailed, 0, 1, 1},
        {{statusNoDowngrade, statusFailed}, statusNoDowngrade, 0, 2, 0},
        {{statusReplaced, statusDelayed}, statusDelayed, 1, 0, 1},
        {{statusMoved, statusDeleted}, statusMoved, 2, 0, 0},
        {{statusDeleted, statusNoDowngrade, statusReplaced}, statusNoDowngrade, 2, 1, 0},
        {{}, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        CEntryArray entries;
        for (int nStatus : c.statuses)
            entries.push_back(factory.Make(nStatus));
        std::vector<size_t> ran;
        // The callback receives the index of each entry that is run.
        RunOutcome outcome = ExecuteAll(entries, FALSE, [&](size_t i) { ran.push_back(i); });
        std::string what = ::testing::PrintToString(c.statuses);
        EXPECT_EQ(outcome.nResult, c.nResult) << what;
        EXPECT_EQ(outcome.nSucceeded, c.nSucceeded) << what;
        EXPECT_EQ(outcome.nFailed, c.nFailed) << what;
        EXPECT_EQ(outcome.nDelayed, c.nDelayed) << what;
        EXPECT_EQ(ran.size(), entries.size()) << what;
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i]->m_nStatus, c.statuses[i]) << "every entry runs, also after a failure";
    }
}

TEST_F(BatchRunTest, ExecuteAllPassesOverWhatIsDone)
{
    std::string done = m_temp / "done.txt";
    std::string next = m_temp / "next.txt";
    ts::WriteFile(done, "x");
    ts::WriteFile(next, "x");
    CEntryArray entries;
    entries.push_back(std::make_unique<CFileEntry>(done.c_str(), ""));
    entries.push_back(std::make_unique<CFileEntry>(next.c_str(), ""));
    // Run on its own first, so that the entry already carries a final status when the batch
    // starts.
    ASSERT_EQ(entries[0]->Execute(FALSE), statusDeleted);
    // Made again, so that a second run of the done entry would show by deleting it once more.
    ts::WriteFile(done, "x");
    std::vector<size_t> ran;
    RunOutcome outcome = ExecuteAll(entries, FALSE, [&](size_t i) { ran.push_back(i); });
    // The callback is not called for the entry passed over, and the index is the one in the array,
    // not a count of the entries run.
    EXPECT_EQ(ran, std::vector<size_t>{1});
    // Only what this batch did is counted; the earlier delete would make it 2.
    EXPECT_EQ(outcome.nSucceeded, 1);
    EXPECT_EQ(outcome.nResult, statusDeleted);
    EXPECT_TRUE(ts::Exists(done));
    EXPECT_FALSE(ts::Exists(next));
}

TEST_F(BatchRunTest, PendingListRunsAgainAndRegistersWhatIsStillHeld)
{
    std::string free = m_temp / "free.txt";
    std::string held = m_temp / "held.txt";
    std::string gone = m_temp / "gone.txt";
    ts::WriteFile(free, "x");
    ts::WriteFile(held, "x");
    ts::HeldFile holder(held);
    ASSERT_TRUE(holder.IsHeld());
    // One pair of each kind: a file still held, a file that does not exist, and one that can be
    // deleted now.
    std::vector<std::string> pending = {Nt(held), "", Nt(gone), "", Nt(free), ""};
    ts::WritePendingPairs(pending);

    // The delete of gone.txt does not make the run fail. Its pair simply drops off the list,
    // unlike a missing source in a folder delete or a plain batch.
    EXPECT_EQ(RunPendingList(FALSE), statusDelayed);
    EXPECT_FALSE(ts::Exists(free));
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(held), ""}));
    std::string backup;
    ASSERT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, "PendingFileRenameOperations.Backup", backup));
    // The backup is the list as it stood before the run, with the finished pairs still in it.
    EXPECT_EQ(backup, ts::MultiSz(pending));

    ts::ClearPendingValues();
    // Without a pending list there is nothing to do, and the result is 0 rather than one of the
    // statuses.
    EXPECT_EQ(RunPendingList(FALSE), 0);
}

namespace
{
// As root, Wine never refuses to register an operation; the stand-in refuses those of the file named "refused.txt",
// as Windows refuses a user without the rights, and registers the others for real.
BOOL WINAPI MoveFileExRefusingOne(LPCSTR pszSource, LPCSTR pszTarget, DWORD dwFlags)
{
    // Matches anywhere in the source path and does not look at the flags, so an attempt to delete
    // the file at once is refused as well as its registration.
    if (strstr(pszSource, "refused.txt") != nullptr)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return MoveFileExA(pszSource, pszTarget, dwFlags);
}

// Nor does Wine ever refuse to write the list; the stand-in refuses the first write of it that adds pairs, as a
// registry out of its quota would, and writes the others for real.
int g_nListWrites = 0;
LONG WINAPI RefusingFirstListWrite(HKEY hKey, LPCWSTR pszName, DWORD dwReserved, DWORD dwType, const BYTE* pData,
                                   DWORD cbData)
{
    // A wide multi-string without entries is at most its 2-byte terminator, so emptying the list
    // passes and is not counted. The whole name is compared, so the .Backup value passes too. The
    // counter comes last in the condition and thus moves only for writes that add pairs.
    if (lstrcmpiW(pszName, L"PendingFileRenameOperations") == 0 && cbData > 2 && g_nListWrites++ == 0)
        return ERROR_NO_SYSTEM_RESOURCES;
    return RegSetValueExW(hKey, pszName, dwReserved, dwType, pData, cbData);
}
} // namespace

// A pair that the run takes off the list and cannot register again goes back on it, where its registration would
// have gone: the run fails, and nothing the system had pending is lost or moved out of its order. A lone
// registration is refused by the system; those of a run of many, by the write that registers them together.
TEST_F(BatchRunTest, PendingListPutsBackWhatTheSystemRefusedToRegisterAgain)
{
    // The first round holds only refused.txt and goes through MoveFileEx. The second holds
    // held.txt as well, so there are two registrations, which go through one registry write.
    for (bool bTogether : {false, true})
    {
        SCOPED_TRACE(bTogether ? "the write of two registrations refused" : "one registration refused");
        std::string refused = m_temp / "refused.txt", held = m_temp / "held.txt", free = m_temp / "free.txt";
        for (const std::string& path : {refused, held, free})
            ts::WriteFile(path, path);
        ts::HeldFile holdRefused(refused);
        // Null in the first round, where held.txt is free and its pending delete is carried out.
        std::unique_ptr<ts::HeldFile> holdHeld(bTogether ? new ts::HeldFile(held) : nullptr);
        ASSERT_TRUE(holdRefused.IsHeld() && (!holdHeld || holdHeld->IsHeld()));
        std::vector<std::string> pending = {Nt(free), "", Nt(refused), "", Nt(held), ""};
        ts::WritePendingPairs(pending);

        if (bTogether)
        {
            g_nListWrites = 0;
            ts::SystemCallOverride<decltype(CSystemCalls::pfnRegSetValueExW)> setValue(&CSystemCalls::pfnRegSetValueExW,
                                                                                        RefusingFirstListWrite);
            EXPECT_EQ(RunPendingList(FALSE), statusFailed);
            EXPECT_EQ(g_nListWrites, 2) << "the refused write, then the one that puts the pairs back";
        }
        else
        {
            ts::SystemCallOverride moveFileEx(&CSystemCalls::pfnMoveFileEx, MoveFileExRefusingOne);
            EXPECT_EQ(RunPendingList(FALSE), statusFailed);
        }
        EXPECT_FALSE(ts::Exists(free));
        // The file outlives the run only in the round in which it was held.
        EXPECT_EQ(ts::Exists(held), bTogether);
        // Both pairs come back in their old order in the second round. In the first, the delete of
        // held.txt is done, so refused.txt stands alone.
        EXPECT_EQ(ts::ReadPendingPairs(), bTogether ? (std::vector<std::string>{Nt(refused), "", Nt(held), ""})
                                                    : (std::vector<std::string>{Nt(refused), ""}));
        // The second round writes its own list and must not find the pair that this one put back.
        ts::ClearPendingValues();
    }
}

namespace
{
// Down at the start of a run, so that taking the pairs off the list and writing the backup still
// succeed.
bool g_bRefuseRegistryWrites = false;

// Once the refused registration has come, the registry refuses every write, as a full or failing hive would.
BOOL WINAPI MoveFileExRefusingOneAndThenTheRegistry(LPCSTR pszSource, LPCSTR pszTarget, DWORD dwFlags)
{
    // Raised before the refusal is returned, so the attempt to put the pair back already meets a
    // registry that refuses.
    if (strstr(pszSource, "refused.txt") != nullptr)
        g_bRefuseRegistryWrites = true;
    return MoveFileExRefusingOne(pszSource, pszTarget, dwFlags);
}

LONG WINAPI RegSetValueRefusedLater(HKEY hKey, LPCWSTR pszName, DWORD dwReserved, DWORD dwType, const BYTE* pData,
                                    DWORD cbData)
{
    if (g_bRefuseRegistryWrites)
        return ERROR_ACCESS_DENIED;
    return RegSetValueExW(hKey, pszName, dwReserved, dwType, pData, cbData);
}
} // namespace

// A pair that cannot be put back is no longer pending: the run says so and fails, never silently.
TEST_F(BatchRunTest, PendingListSaysWhichPairItCouldNotPutBack)
{
    std::string refused = m_temp / "refused.txt", free = m_temp / "free.txt";
    ts::WriteFile(refused, "r");
    ts::WriteFile(free, "f");
    ts::HeldFile holdRefused(refused);
    ASSERT_TRUE(holdRefused.IsHeld());
    std::vector<std::string> pending = {Nt(free), "", Nt(refused), ""};
    ts::WritePendingPairs(pending);

    RunOutcome outcome;
    {
        // The flag is global: it is lowered before the run in case it was left up, and again
        // afterwards so that later writes are not affected.
        g_bRefuseRegistryWrites = false;
        ts::SystemCallOverride moveFileEx(&CSystemCalls::pfnMoveFileEx, MoveFileExRefusingOneAndThenTheRegistry);
        ts::SystemCallOverride setValue(&CSystemCalls::pfnRegSetValueExW, RegSetValueRefusedLater);
        EXPECT_EQ(RunPendingList(FALSE, &outcome), statusFailed);
        g_bRefuseRegistryWrites = false;
    }
    EXPECT_FALSE(ts::Exists(free));
    EXPECT_NE(outcome.strFirstFailure.find(refused), std::string::npos) << outcome.strFirstFailure;
    // The message is built for the pair as a delete, with no target, and with the error code of
    // the refused registry write.
    EXPECT_EQ(outcome.strFirstFailure, DescribePairNotPutBack(CFileEntry(refused.c_str(), nullptr), ERROR_ACCESS_DENIED));
    std::string backup;
    ASSERT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, "PendingFileRenameOperations.Backup", backup));
    // The backup was written before the flag went up, so it still has both pairs, the lost one
    // included.
    EXPECT_EQ(backup, ts::MultiSz(pending)) << "the backup keeps what the list lost";
}

namespace
{
LONG WINAPI RefusingEveryListWrite(HKEY hKey, LPCWSTR pszName, DWORD dwReserved, DWORD dwType, const BYTE* pData,
                                   DWORD cbData)
{
    if (lstrcmpiW(pszName, L"PendingFileRenameOperations") == 0 && cbData > 2)
        return ERROR_NO_SYSTEM_RESOURCES;
    return RegSetValueExW(hKey, pszName, dwReserved, dwType, pData, cbData);
}
} // namespace

// Registrations written together and refused are put back in a write of their own; when that is refused too, the
// run names the first pair lost, in the list's order.
TEST_F(BatchRunTest, PendingListSaysWhichPairItsWriteCouldNotPutBack)
{
    std::string first = m_temp / "first.txt", second = m_temp / "second.txt", free = m_temp / "free.txt";
    for (const std::string& path : {first, second, free})
        ts::WriteFile(path, path);
    // Two held files are needed: a single registration would go through MoveFileEx, which is not
    // replaced here.
    ts::HeldFile holdFirst(first), holdSecond(second);
    ASSERT_TRUE(holdFirst.IsHeld() && holdSecond.IsHeld());
    std::vector<std::string> pending = {Nt(free), "", Nt(first), "", Nt(second), ""};
    ts::WritePendingPairs(pending);

    RunOutcome outcome;
    {
        ts::SystemCallOverride setValue(&CSystemCalls::pfnRegSetValueExW, RefusingEveryListWrite);
        EXPECT_EQ(RunPendingList(FALSE, &outcome), statusFailed);
    }
    EXPECT_FALSE(ts::Exists(free));
    // Both pairs are lost, but only one is named: first.txt, which stood before second.txt in the
    // list.
    EXPECT_EQ(outcome.strFirstFailure,
              DescribePairNotPutBack(CFileEntry(first.c_str(), nullptr), ERROR_NO_SYSTEM_RESOURCES));
    // The pairs had been taken off by a write that was let through, and neither of the later
    // writes could add them again, so the list stays empty.
    EXPECT_TRUE(ts::ReadPendingPairs().empty());
    std::string backup;
    ASSERT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, "PendingFileRenameOperations.Backup", backup));
    EXPECT_EQ(backup, ts::MultiSz(pending)) << "the backup keeps what the list lost";
}

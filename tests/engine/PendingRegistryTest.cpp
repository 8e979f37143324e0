#include "engine/PendingRegistry.h"

#include "engine/BatchRun.h"
#include "engine/PendingOperations.h"
#include "tests/support/SystemCallOverride.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using ts::Nt;
using ts::Operation;

std::vector<Operation> ReadPending()
{
    CEntryArray entries;
    LoadPendingEntries(entries);
    return ts::TakeOperations(entries);
}

// Names and contents of everything under a folder, to show that reading changed nothing on disk.
void Snapshot(const std::string& folder, std::map<std::string, std::string>& files)
{
    WIN32_FIND_DATAA data;
    CFindFile find;
    if (!find.FindFirst((folder + "\\*").c_str(), &data))
        return;
    do
    {
        std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            files[path + "\\"] = "";
            Snapshot(path, files);
        }
        else
            files[path] = ts::ReadFile(path);
    } while (find.FindNext(&data));
}

std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    Snapshot(folder, files);
    return files;
}

void WritePending(DWORD dwType, const std::string& data)
{
    ts::WriteValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, dwType, data);
    std::string stored;
    DWORD dwStored = 0;
    ASSERT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, stored, &dwStored));
    // The registry converts list types to UTF-16 and back; the case must reach the reader as written.
    ASSERT_EQ(dwStored, dwType);
    ASSERT_EQ(stored, data);
}

void ExpectValue(const char* pszName, DWORD dwType, const std::string& data)
{
    std::string stored;
    DWORD dwStored = 0;
    ASSERT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, pszName, stored, &dwStored)) << pszName;
    EXPECT_EQ(dwStored, dwType) << pszName;
    EXPECT_EQ(stored, data) << pszName;
}

bool HasValue(const char* pszName)
{
    std::string stored;
    return ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, pszName, stored);
}

class PendingRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ts::ClearPendingValues();
        for (const char* pszName : {"a.tmp", "a.dll", "old.txt", "b.txt", "c.txt"})
            ts::WriteFile(m_folder / pszName, pszName);
    }
    void TearDown() override { ts::ClearPendingValues(); }

    ts::TempFolder m_folder;
};

TEST_F(PendingRegistryTest, ReaderDropsPrefixesAndClassifiesEachPair)
{
    std::string a = m_folder / "a.tmp", dll = m_folder / "a.dll", old = m_folder / "old.txt";
    WritePending(REG_MULTI_SZ, ts::MultiSz({Nt(a), "!" + Nt(dll), Nt(old), ""}));

    std::vector<Operation> expected = {{a, dll, actionReplace}, {old, "", actionDelete}};
    EXPECT_EQ(ReadPending(), expected);

    // Without the target file the same pair is a rename in the source's folder.
    DeleteFileA(dll.c_str());
    expected[0].action = actionRename;
    EXPECT_EQ(ReadPending(), expected);
}

// The store hands out every pair as it stands, also one whose source has gone; what the program makes of them is
// the loader's. A pair it is told to keep stays at the clearing, in its place.
TEST_F(PendingRegistryTest, StoreReadsEveryPairAndKeepsOnTheListWhatItIsToldTo)
{
    std::string a = m_folder / "a.tmp", b = m_folder / "b.txt", c = m_folder / "c.txt", gone = m_folder / "gone.txt";
    std::wstring escape = L"\\??\\" + ts::Wide(m_folder.Path()) + L"\\\x01" L"0061.tmp";
    std::wstring made = L"\\??\\" + ts::Wide(m_folder / "made.txt");
    std::string list = ts::WideMultiSz({ts::Wide(Nt(a)), L"!" + ts::Wide(Nt(b)), ts::Wide(Nt(gone)), L"", escape,
                                        made, ts::Wide(Nt(c)), L""});
    ts::WriteWideValue(kPendingValue, REG_MULTI_SZ, list);

    CPendingPairs pairs;
    ASSERT_EQ(ReadPendingRegistry(pairs), 0u);
    ASSERT_EQ(pairs.size(), 4u);
    const struct
    {
        std::string source;
        std::string target;
        ReplaceMark nMark;
        bool bKept;
        bool bTargetRead;
    } expected[] = {
        {a, b, replaceExisting, false, true},
        {gone, "", replaceNever, false, false},
        {"", m_folder / "made.txt", replaceNever, true, true},
        {c, "", replaceNever, false, false},
    };
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        SCOPED_TRACE(i);
        if (!expected[i].source.empty())
            EXPECT_EQ(pairs[i].source, expected[i].source);
        EXPECT_EQ(pairs[i].target, expected[i].target);
        EXPECT_EQ(pairs[i].nMark, expected[i].nMark);
        EXPECT_EQ(pairs[i].dwKeptError, expected[i].bKept ? kUnknownPendingForm : 0u);
        EXPECT_EQ(pairs[i].bTargetRead, expected[i].bTargetRead);
        EXPECT_EQ(pairs[i].nId, i);
    }

    KeepRegistryPair(pairs[0].nId);
    ASSERT_TRUE(BackupPendingRegistry()) << GetLastError();
    std::string after;
    ASSERT_TRUE(ts::ReadWideValue(kPendingValue, after));
    EXPECT_TRUE(after == ts::WideMultiSz({ts::Wide(Nt(a)), L"!" + ts::Wide(Nt(b)), escape, made}))
        << "the kept pair and the one the program cannot read stay, in their order";
    std::string backup;
    ASSERT_TRUE(ts::ReadWideValue(kPendingBackupValue, backup));
    EXPECT_TRUE(backup == list);
}

// A source the system cannot look at now is no source that has gone: its pair stays pending, with the reason shown.
TEST_F(PendingRegistryTest, PairWhoseSourceCannotBeLookedAtStaysPending)
{
    std::string odd = m_folder / "a|b.txt", a = m_folder / "a.tmp";
    ts::WritePendingPairs({Nt(odd), "", Nt(a), ""});
    SetLastError(0);
    ASSERT_EQ(GetFileAttributesA(odd.c_str()), INVALID_FILE_ATTRIBUTES);
    DWORD dwRefusal = GetLastError();
    ASSERT_NE(dwRefusal, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the platform cannot give the case";
    ASSERT_NE(dwRefusal, static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << "the platform cannot give the case";

    CEntryArray entries;
    EXPECT_EQ(LoadPendingEntries(entries), 0u);
    EXPECT_EQ(ts::TakeOperations(entries),
              (std::vector<Operation>{{odd, "", actionDelete, dwRefusal}, {a, "", actionDelete}}));
    ASSERT_TRUE(ClearPendingOperations()) << GetLastError();
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(odd), ""}));
}

TEST_F(PendingRegistryTest, ReaderKeepsTheReplaceMarkAndPairsOnWhatAnEarlierPairCreates)
{
    std::string tmp = m_folder / "a.tmp", dll = m_folder / "a.dll", old = m_folder / "old.txt";
    std::string b = m_folder / "b.txt", c = m_folder / "c.txt", fresh = m_folder / "new.txt", made = m_folder / "made.txt";
    WritePending(REG_MULTI_SZ, ts::MultiSz({Nt(tmp), "!" + Nt(dll), Nt(b), Nt(c), Nt(old), Nt(fresh), Nt(fresh), "",
                                            Nt(made), "", Nt(c), Nt(made), ""}));

    CEntryArray entries;
    LoadPendingEntries(entries);
    std::vector<std::string> read;
    for (const std::unique_ptr<CFileEntry>& pEntry : entries)
        read.push_back(pEntry->m_strSource + ">" + pEntry->m_strTarget + " action " + std::to_string(pEntry->m_nAction) +
                       " mark " + std::to_string(pEntry->m_nReplaceMark));
    entries.clear();
    auto line = [](const std::string& source, const std::string& target, int nAction, int nMark) {
        return source + ">" + target + " action " + std::to_string(nAction) + " mark " + std::to_string(nMark);
    };
    // Without its mark, a pair onto an existing file is no replace; a source made only by a later pair has no entry.
    EXPECT_EQ(read, (std::vector<std::string>{line(tmp, dll, actionReplace, replaceExisting),
                                               line(b, c, actionRename, replaceNever),
                                               line(old, fresh, actionRename, replaceNever),
                                               line(fresh, "", actionDelete, replaceNever),
                                               line(c, made, actionRename, replaceNever)}));
}

TEST_F(PendingRegistryTest, ClearingTakesOffWhatThisProcessReadOrRegisteredAndWritesTheRestBack)
{
    std::string old = m_folder / "old.txt", b = m_folder / "b.txt", c = m_folder / "c.txt";
    // A lone surrogate, which no code page spells, UTF-8 included.
    std::wstring hangul = ts::Wide(m_folder.Path()) + L"\\\xD800\uD55C\uAE00.txt";
    std::wstring read[] = {L"\\??\\" + ts::Wide(old), L"", L"\\??\\" + hangul, L""};
    std::wstring foreign[] = {L"\\??\\" + ts::Wide(b), L""};
    ts::WriteWideValue(kPendingValue, REG_MULTI_SZ, ts::WideMultiSz({read[0], read[1], read[2], read[3]}));
    // What the code page cannot spell is shown as near as it can, and never run.
    EXPECT_EQ(ReadPending(), (std::vector<Operation>{{old, "", actionDelete},
                                                     {ts::Narrow(hangul), "", actionDelete, ERROR_NO_UNICODE_TRANSLATION}}));

    // Another run registers a pair after the reading, then this process one of its own.
    ts::WriteWideValue(kPendingValue, REG_MULTI_SZ,
                       ts::WideMultiSz({read[0], read[1], read[2], read[3], foreign[0], foreign[1]}));
    ASSERT_TRUE(ScheduleDelayedOperation(c.c_str(), nullptr)) << GetLastError();
    std::string before;
    ASSERT_TRUE(ts::ReadWideValue(kPendingValue, before));
    ASSERT_EQ(ts::ReadPendingPairs().size(), 8u);

    BackupPendingRegistry();
    std::string value, backup;
    ASSERT_TRUE(ts::ReadWideValue(kPendingValue, value));
    EXPECT_TRUE(value == ts::WideMultiSz({read[2], read[3], foreign[0], foreign[1]})) << ::testing::PrintToString(value);
    ASSERT_TRUE(ts::ReadWideValue(kPendingBackupValue, backup));
    EXPECT_TRUE(backup == before);

    // Nothing of it is this process's now: a second clearing keeps every pair, and the backup of the first.
    BackupPendingRegistry();
    ASSERT_TRUE(ts::ReadWideValue(kPendingValue, value));
    EXPECT_TRUE(value == ts::WideMultiSz({read[2], read[3], foreign[0], foreign[1]}));
    ASSERT_TRUE(ts::ReadWideValue(kPendingBackupValue, backup));
    EXPECT_TRUE(backup == before);
}

TEST_F(PendingRegistryTest, PairOfAGoneSourceIsSkippedAndSurvivesOnlyInTheBackup)
{
    std::string old = m_folder / "old.txt";
    std::string data = ts::MultiSz({Nt(m_folder / "gone.tmp"), "!" + Nt(m_folder / "a.dll"), Nt(old), ""});
    WritePending(REG_MULTI_SZ, data);

    EXPECT_EQ(ReadPending(), (std::vector<Operation>{{old, "", actionDelete}}));

    BackupPendingRegistry();
    EXPECT_FALSE(HasValue(kPendingValue));
    ExpectValue(kPendingBackupValue, REG_MULTI_SZ, data);
    EXPECT_TRUE(ReadPending().empty());
}

// Values that give no entries: an empty list (of the types the system reads as one) is still backed up and
// cleared; a value of another type is left where it is.
TEST_F(PendingRegistryTest, ValuesWithoutEntriesAreBackedUpWhenTheyAreListsAndElseLeftAlone)
{
    std::string list = ts::MultiSz({Nt(m_folder / "old.txt"), ""});
    const struct
    {
        DWORD dwType;
        std::string data;
        bool bBackedUp;
    } cases[] = {
        {REG_SZ, list, false},
        {REG_EXPAND_SZ, list, false},
        {REG_DWORD, list, false},
        {REG_DWORD, std::string("\xEF\xBE\xAD\xDE", 4), false},
        {REG_MULTI_SZ, std::string(), true},
        {REG_MULTI_SZ, std::string(1, '\0'), true},
        {REG_MULTI_SZ, std::string(1, '\0') + list, true},
        {REG_BINARY, std::string(), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("type " + std::to_string(c.dwType) + ", " + std::to_string(c.data.size()) + " bytes");
        ts::ClearPendingValues();
        WritePending(c.dwType, c.data);

        EXPECT_TRUE(ReadPending().empty());
        BackupPendingRegistry();
        if (c.bBackedUp)
        {
            EXPECT_FALSE(HasValue(kPendingValue));
            ExpectValue(kPendingBackupValue, c.dwType, c.data);
        }
        else
        {
            ExpectValue(kPendingValue, c.dwType, c.data);
            EXPECT_FALSE(HasValue(kPendingBackupValue));
        }
    }
}

TEST_F(PendingRegistryTest, ScheduleRegistersEachOperationInTheSystemsForm)
{
    ts::MakeFolder(m_folder / "folder");
    ts::MakeFolder(m_folder / "gone folder");
    std::string existing = m_folder / "c.txt", fresh = m_folder / "new.dll", folder = m_folder / "folder";
    const struct
    {
        const char* pszName;
        std::string source;
        const char* pszTarget;
        std::string storedTarget;
    } cases[] = {
        {"delete of a file", m_folder / "old.txt", nullptr, ""},
        {"empty target", m_folder / "b.txt", "", ""},
        {"delete of a folder", m_folder / "gone folder", nullptr, ""},
        {"onto an existing file", m_folder / "a.tmp", existing.c_str(), "!" + Nt(existing)},
        {"onto a new name", m_folder / "a.dll", fresh.c_str(), Nt(fresh)},
        {"onto an existing folder", existing, folder.c_str(), Nt(folder)},
    };

    // The system's own list shows the flags: "!" for MOVEFILE_REPLACE_EXISTING, an empty target for a null one.
    std::vector<std::string> expectedPairs;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(ScheduleDelayedOperation(c.source.c_str(), c.pszTarget)) << GetLastError();
        expectedPairs.push_back(Nt(c.source));
        expectedPairs.push_back(c.storedTarget);
    }

    // Other programs of the prefix may add pairs of their own; only those in this folder count.
    std::vector<std::string> pairs = ts::ReadPendingPairs(), ours;
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
    {
        if (pairs[i].find(m_folder.Path()) != std::string::npos)
        {
            ours.push_back(pairs[i]);
            ours.push_back(pairs[i + 1]);
        }
    }
    EXPECT_EQ(ours, expectedPairs);
}

std::string Garbage(size_t n)
{
    std::string data(n, '\0');
    unsigned int state = 12345;
    for (char& c : data)
    {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 16);
    }
    return data;
}

// The system reads a REG_BINARY list as UTF-16, as it reads a REG_MULTI_SZ one. What does not form a whole pair is
// no operation and goes when the list is rewritten, but the reading says the list was not whole; a pair the
// program cannot carry out stays.
TEST_F(PendingRegistryTest, MalformedValuesAreReadWithinTheirBytes)
{
    std::string a = m_folder / "a.tmp", b = m_folder / "b.txt", c = m_folder / "c.txt";
    std::string complete = ts::MultiSz({Nt(a), ""});
    complete.pop_back();
    std::string manyGone;
    while (manyGone.size() < 1024 * 1024)
        manyGone += Nt(m_folder / "gone.tmp") + '\0' + '\0';
    std::wstring surrogate = L"\\??\\" + ts::Wide(m_folder.Path()) + L"\\\xD800";
    std::wstring escape = L"\\??\\" + ts::Wide(m_folder.Path()) + L"\\\x01" L"0061.tmp";
    std::wstring escapeShown = L"\\??\\" + ts::Wide(m_folder.Path()) + L"\\?0061.tmp";
    const std::vector<Operation> deleteA = {{a, "", actionDelete}};
    const struct
    {
        const char* pszName;
        DWORD dwType;
        std::string data;
        std::vector<Operation> expected;
        DWORD dwRead;
        std::string after;  // the list left, as UTF-16 bytes; empty for none
    } cases[] = {
        // The registry closes an open last string of a REG_MULTI_SZ itself; only REG_BINARY keeps it open.
        {"last source without terminator", REG_BINARY, ts::Utf16(complete + Nt(b)), deleteA, ERROR_INVALID_DATA, ""},
        {"last target without terminator", REG_BINARY, ts::Utf16(complete + Nt(b) + '\0' + Nt(c)), deleteA,
         ERROR_INVALID_DATA, ""},
        {"odd number of strings", REG_MULTI_SZ, complete + Nt(b) + '\0', deleteA, ERROR_INVALID_DATA, ""},
        // The system too takes the closing empty string for the target of a lone last source.
        {"odd number of strings and terminator", REG_MULTI_SZ, complete + Nt(b) + '\0' + '\0',
         {{a, "", actionDelete}, {b, "", actionDelete}}, 0, ""},
        {"binary list", REG_BINARY, ts::Utf16(ts::MultiSz({Nt(a), "!" + Nt(b)})), {{a, b, actionReplace}}, 0, ""},
        {"binary garbage", REG_BINARY, Garbage(4096), {}, ERROR_INVALID_DATA, ""},
        // A lone surrogate just before a terminator must not swallow it; what the code page cannot spell stays.
        {"lone surrogate", REG_BINARY, ts::WideMultiSz({surrogate, L"", ts::Wide(Nt(a)), L""}),
         {{ts::Narrow(surrogate.substr(4)), "", actionDelete, ERROR_NO_UNICODE_TRANSLATION}, deleteA[0]}, 0,
         ts::WideMultiSz({surrogate, L""})},
        // U+0001 is the program's own escape of a name the code page lacks: read in, this one would name a.tmp.
        {"control character", REG_BINARY, ts::WideMultiSz({escape, L"", ts::Wide(Nt(a)), L""}),
         {{ts::Narrow(escapeShown), "", actionDelete, kUnknownPendingForm}, deleteA[0]}, 0,
         ts::WideMultiSz({escape, L""})},
        {"1 MB without terminator", REG_BINARY, std::string(1024 * 1024, 'x'), {}, ERROR_INVALID_DATA, ""},
        {"1 MB of pairs", REG_MULTI_SZ, manyGone + complete + '\0', deleteA, 0, ""},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.pszName);
        ts::ClearPendingValues();
        WritePending(item.dwType, item.data);
        std::map<std::string, std::string> before = Snapshot(m_folder.Path());

        CEntryArray entries;
        EXPECT_EQ(LoadPendingEntries(entries), item.dwRead);
        EXPECT_EQ(ts::TakeOperations(entries), item.expected);
        EXPECT_TRUE(BackupPendingRegistry()) << GetLastError();
        std::string after;
        EXPECT_EQ(ts::ReadWideValue(kPendingValue, after), !item.after.empty());
        EXPECT_TRUE(after == item.after) << ::testing::PrintToString(after.substr(0, 200));
        ExpectValue(kPendingBackupValue, item.dwType, item.data);
        EXPECT_EQ(Snapshot(m_folder.Path()), before);
    }
}
} // namespace

namespace
{
LONG g_lSetValueError = ERROR_SUCCESS;

// As root, Wine never refuses to write a value of the Session Manager key; the stand-in refuses as Windows does
// a user without the rights.
LONG WINAPI RefusingSetValue(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD)
{
    return g_lSetValueError;
}

TEST_F(PendingRegistryTest, AListThatCannotBeBackedUpStaysAsItWasAndNothingRuns)
{
    std::string old = m_folder / "old.txt", b = m_folder / "b.txt";
    std::vector<std::string> pending = {Nt(old), "", Nt(b), ""};
    ts::WritePendingPairs(pending);
    ASSERT_EQ(ReadPending().size(), 2u);
    {
        ts::SystemCallOverride setValue(&CSystemCalls::pfnRegSetValueExW, RefusingSetValue);
        g_lSetValueError = ERROR_ACCESS_DENIED;
        EXPECT_FALSE(BackupPendingRegistry());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(ts::ReadPendingPairs(), pending);
        EXPECT_FALSE(HasValue(kPendingBackupValue));

        EXPECT_EQ(RunPendingList(FALSE), statusFailed);
        EXPECT_TRUE(ts::Exists(old) && ts::Exists(b));
        EXPECT_EQ(ts::ReadPendingPairs(), pending);
    }
    // What the run read is still this process's: once the registry takes writes, a clearing takes it off.
    EXPECT_TRUE(BackupPendingRegistry()) << GetLastError();
    EXPECT_FALSE(HasValue(kPendingValue));
    ExpectValue(kPendingBackupValue, REG_MULTI_SZ, ts::MultiSz(pending));
}

// Another program registers pairs with MoveFileEx, which knows nothing of the program's lock, while the clearing
// takes off the pairs this process read: over rounds, not one of the other program's pairs is lost or doubled, and
// none of this process's is left. A round whose other program Wine ended early is run again.
TEST_F(PendingRegistryTest, ClearingKeepsEveryPairAnotherProgramRegistersMeanwhile)
{
    const int kRead = 3000, kRegistered = 1500, kRounds = 5;
    std::vector<std::string> read;
    for (int i = 0; i < kRead; ++i)
    {
        read.push_back(Nt(m_folder / ("read" + std::to_string(i) + ".txt")));
        read.push_back("");
    }
    std::vector<std::string> expected = ts::RegisteredPairs(m_folder.Path(), kRegistered);
    int nRound = 0;
    for (int nTries = 0; nRound < kRounds && nTries < 2 * kRounds; ++nTries)
    {
        SCOPED_TRACE("round " + std::to_string(nRound));
        ts::ClearPendingValues();
        ts::WritePendingPairs(read);
        ASSERT_TRUE(ReadPending().empty());
        BOOL bCleared = FALSE;
        DWORD dwFailed = ts::RegisterMeanwhile(m_folder.Path(), kRegistered, [&] {
            // A while into the other program's registrations, so that the clearing meets them in full flow.
            Sleep(100 * nRound);
            bCleared = BackupPendingRegistry();
        });
        if (dwFailed != 0)
            continue;
        EXPECT_TRUE(bCleared) << GetLastError();
        std::vector<std::string> after = ts::ReadPendingPairs();
        size_t nLost = 0;
        for (size_t i = 0; i < expected.size(); i += 2)
            nLost += std::find(after.begin(), after.end(), expected[i]) == after.end();
        EXPECT_EQ(nLost, 0u);
        EXPECT_TRUE(after == expected) << "each of the other program's pairs once, in its order, and no read one";
        ++nRound;
    }
    EXPECT_EQ(nRound, kRounds) << "Wine ended the other program early too often";
}
} // namespace

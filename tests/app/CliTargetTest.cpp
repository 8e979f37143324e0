// What a window-less run does with targets that are more than a plain file of a short name: links, attributes,
// files no one may change, the longest paths, other volumes, pending replaces, relative names and a new letter case.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ts::Nt;
using ts::Quote;
using ts::Trivalen;

namespace
{
// Presence is judged by whether the read succeeds; the data is dropped. A test can thus tell that
// a run registered nothing without taking the list apart.
bool HasPendingValue()
{
    std::string data;
    return ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, "PendingFileRenameOperations", data);
}

// The test process's current folder for a scope; the runs it starts inherit it.
class CurrentFolder
{
public:
    explicit CurrentFolder(const std::string& path)
    {
        // The old folder has to be read before the change, because the destructor goes back to
        // whatever m_szBefore holds.
        GetCurrentDirectoryA(MAX_PATH, m_szBefore);
        m_bChanged = SetCurrentDirectoryA(path.c_str()) != FALSE;
    }
    // As a local of the test body this is destroyed before the fixture and its m_temp. That
    // matters because Windows keeps a process's current folder open, and a folder in use cannot be
    // removed.
    ~CurrentFolder() { SetCurrentDirectoryA(m_szBefore); }
    // A copy would set the folder back a second time, at the end of its own scope.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    // The constructor has no way to report a failed change, so a test asserts this before it
    // relies on relative names.
    bool IsChanged() const { return m_bChanged; }

private:
    char m_szBefore[MAX_PATH] = "";
    bool m_bChanged = false;
};

// The pending list is one registry value for the whole system, not part of m_temp. It is cleared
// before each test, so that no leftover entry is counted, and after it, so that nothing made up
// here waits for a restart.
class CliTarget : public ::testing::Test
{
protected:
    void SetUp() override { ts::ClearPendingValues(); }
    void TearDown() override { ts::ClearPendingValues(); }

    // Returns the full path as text, ready both for a command line and for a line of the expected
    // snapshot.
    std::string File(const std::string& name, const std::string& data)
    {
        ts::WriteFile(m_temp / name, data);
        return m_temp / name;
    }

    ts::TempFolder m_temp;
};
} // namespace

// The same replace is run twice, once with the file behind the link free and once with it held.
// Exit code 3 stands for a replace done at once, 6 for one left to the restart.
TEST_F(CliTarget, ALinkToAFileIsReplacedItselfAndTheFileBehindItStays)
{
    std::string behind = File("behind.txt", "behind"), source = File("new.txt", "new");
    std::string link = m_temp / "link.txt", heldLink = m_temp / "held-link.txt";
    ASSERT_TRUE(ts::MakeSymbolicLink(behind, link));
    // Two links are needed: the first run turns link.txt into a plain file, which would no longer
    // test anything when held.
    ASSERT_TRUE(ts::MakeSymbolicLink(behind, heldLink));

    EXPECT_EQ(Trivalen(Quote(source) + " " + Quote(link)), 3u);
    // Writing through the link would make both reads return "new". Only a replace of the link
    // itself leaves "behind" in one and "new" in the other.
    EXPECT_EQ(ts::ReadFile(behind), "behind");
    EXPECT_EQ(ts::ReadFile(link), "new");

    // Held through the link, the file behind it keeps the link from being replaced now; the restart renames over
    // the link as the run would have.
    ts::HeldFile hold(behind);
    ASSERT_TRUE(hold.IsHeld());
    EXPECT_EQ(Trivalen(Quote(source) + " " + Quote(heldLink)), 6u);
    // A pair is the source and the target, and the "!" before the target allows the restart to
    // replace what is there. The name registered is that of the link, not of the file it leads to.
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(source), "!" + Nt(heldLink)}));
    hold.Release();
    EXPECT_EQ(ts::Snapshot(m_temp.Path()), (std::vector<std::string>{behind + "=behind", heldLink + "=behind",
                                                                    link + "=new", source + "=new"}));
}

// Each target gets a different set of flags, is replaced without a restart and must come out with
// the flags it had. The source is reused for each round, because an immediate replace leaves it in
// place.
TEST_F(CliTarget, AReplaceKeepsTheTargetsAttributesAndTakesAReadOnlyTargetAtOnce)
{
    const DWORD kHidden = FILE_ATTRIBUTE_HIDDEN, kSystem = FILE_ATTRIBUTE_SYSTEM, kReadOnly = FILE_ATTRIBUTE_READONLY;
    std::string source = File("new.txt", "new");
    ts::MakeFolder(m_temp / "t");
    // Snapshot lists a folder as its path with a trailing backslash and no content, so the folder
    // needs a line of its own.
    std::vector<std::string> expected = {m_temp / "t\\"};
    for (DWORD dwAttributes : {kHidden, kSystem, kHidden | kSystem, kReadOnly, kReadOnly | kHidden | kSystem,
                               static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)})
    {
        // The flag value names the file, which keeps the targets apart: hidden and system together
        // are 2 + 4, giving "6.txt".
        std::string target = m_temp / ("t\\" + std::to_string(dwAttributes) + ".txt");
        ts::WriteFile(target, "old");
        ASSERT_TRUE(SetFileAttributesA(target.c_str(), dwAttributes));
        // What the system reports back is the yardstick, not dwAttributes, since the flags read
        // from a file need not be the very ones that were set.
        DWORD dwBefore = GetFileAttributesA(target.c_str());
        EXPECT_EQ(Trivalen(Quote(source) + " " + Quote(target)), 3u) << dwBefore;
        EXPECT_EQ(ts::ReadFile(target), "new") << dwBefore;
        EXPECT_EQ(GetFileAttributesA(target.c_str()), dwBefore);
        // Windows does not delete a read-only file, so the flags are lifted before the temporary
        // folder has to go.
        SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        expected.push_back(target + "=new");
    }
    EXPECT_FALSE(HasPendingValue());
    expected.push_back(source + "=new");
    // The loop makes 2, 4, 6, 1, 7 and 128, while the snapshot is in text order: 1, 128, 2, 4, 6,
    // 7. Without the sort the comparison would fail on order alone.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ts::Snapshot(m_temp.Path()), expected) << "no temporary copy is left";
}

// Hidden and system have to survive the registration while read-only goes. The archive flag in the
// check is not set by the test; Wine reports it for plain files by itself.
TEST_F(CliTarget, ADelayedDeleteOrReplaceOfAHeldFileClearsNoAttributeButReadOnly)
{
    std::string source = File("new.txt", "new");
    std::string heldDelete = File("held-delete.txt", "d"), heldTarget = File("held-target.txt", "t");
    for (const std::string& held : {heldDelete, heldTarget})
        ASSERT_TRUE(SetFileAttributesA(held.c_str(),
                                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ts::HeldFile holdDelete(heldDelete), holdTarget(heldTarget);
    ASSERT_TRUE(holdDelete.IsHeld() && holdTarget.IsHeld());

    EXPECT_EQ(Trivalen(Quote(heldDelete)), 6u);
    EXPECT_EQ(Trivalen(Quote(source) + " " + Quote(heldTarget)), 6u);
    // An empty second name stands for a delete. The second run adds its pair behind the first
    // one's, so both are in the list in the order of the runs.
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(heldDelete), "", Nt(source), "!" + Nt(heldTarget)}));
    // The restart deletes or replaces no read-only file: that flag alone is gone.
    for (const std::string& held : {heldDelete, heldTarget})
        EXPECT_EQ(GetFileAttributesA(held.c_str()),
                  static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE))
            << held;
    holdDelete.Release();
    holdTarget.Release();
    EXPECT_EQ(ts::ReadFile(heldDelete), "d");
    EXPECT_EQ(ts::ReadFile(heldTarget), "t");
}

// A refusal has to end in 1, not in 6: being unable to change a file for good is different from
// finding it in use, and only the latter may be put off to the restart.
TEST_F(CliTarget, WhatNoOneMayChangeIsRefusedAndNotRegistered)
{
    std::string source = File("new.txt", "new"), fixed = File("fixed.txt", "fixed");
    ts::MakeFolder(m_temp / "fixed-folder");
    std::string inFixedFolder = File("fixed-folder\\old.txt", "old");
    {
        // The files are made before this point, as nothing can be added to a fixed folder. The
        // enclosing block ends the life of both objects before the final snapshot.
        ts::ImmutablePath fixedFile(fixed), fixedFolder(m_temp / "fixed-folder");
        // Where the environment cannot make a path immutable the runs would simply succeed, so the
        // test is skipped instead of failing.
        if (!fixedFile.Problem().empty() || !fixedFolder.Problem().empty())
            GTEST_SKIP() << fixedFile.Problem() << fixedFolder.Problem();
        struct Case
        {
            const char* pszWhat;
            std::string args;
        } cases[] = {
            {"replace of the file", Quote(source) + " " + Quote(fixed)},
            {"rename of the file", Quote(fixed) + " " + Quote(m_temp / "renamed.txt")},
            {"replace in the folder", Quote(source) + " " + Quote(inFixedFolder)},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(Trivalen(c.args), 1u) << c.pszWhat;
            EXPECT_FALSE(HasPendingValue()) << c.pszWhat;
        }
    }
    EXPECT_EQ(ts::Snapshot(m_temp.Path()),
              (std::vector<std::string>{m_temp / "fixed-folder\\", inFixedFolder + "=old", fixed + "=fixed",
                                        source + "=new"}));
}

// The longest target has 259 characters, which fill MAX_PATH with the terminating null. The length
// of the name counts too: with "t" the folder takes 257 characters, so a temporary name of more
// than one character beside the target would go past 259.
TEST_F(CliTarget, TargetsUpToTheLongestPathAreReplacedWithNoFileLeftBehind)
{
    std::string source = File("new.txt", "new");
    struct Case
    {
        size_t nLength;
        std::string name;
    } cases[] = {{254, "t.txt"}, {255, "t.txt"}, {256, "t.txt"}, {257, "t.txt"},
                 {258, "t.txt"}, {259, "t.txt"}, {259, "t"},     {259, "ab"}};
    int n = 0;
    std::string target;
    for (const Case& c : cases)
    {
        // Several cases share a length, so a running number keeps their folders apart.
        std::string folder = m_temp / std::to_string(n++);
        // The padding is what is left after the folder so far, one backslash and the name. With 40
        // characters so far, a length of 254 and "t.txt", that is 254 - 40 - 1 - 5 = 208. The
        // subtraction is unsigned, so the temporary path must be short enough to leave a
        // remainder.
        folder += std::string(c.nLength - folder.size() - 1 - c.name.size(), 'd');
        ts::MakeFolder(folder);
        target = folder + "\\" + c.name;
        ASSERT_EQ(target.size(), c.nLength);
        ts::WriteFile(target, "old");
        EXPECT_EQ(Trivalen(Quote(source) + " " + Quote(target)), 3u) << c.nLength << " " << c.name;
        // One entry in the whole folder proves both the new content and that no helper file
        // remains.
        EXPECT_EQ(ts::Snapshot(folder), std::vector<std::string>{target + "=new"}) << c.nLength << " " << c.name;
    }
    // Here target is still that of the last case, 259 characters ending in "ab", so the delayed
    // way is tried at the full length as well.
    ts::HeldFile hold(target);
    ASSERT_TRUE(hold.IsHeld());
    EXPECT_EQ(Trivalen(Quote(source) + " " + Quote(target)), 6u);
    hold.Release();
    EXPECT_EQ(ts::Snapshot(target.substr(0, target.rfind('\\'))), std::vector<std::string>{target + "=new"});
}

TEST_F(CliTarget, DelayedMovesBetweenVolumesTheSystemCannotNameAreRefused)
{
    // Two volumes of the test's own are used, so that neither side of a move depends on the drive
    // of the temporary folder.
    ts::ScratchVolume t('T', "1m"), u('U', "1m");
    if (!t.Problem().empty() || !u.Problem().empty())
        GTEST_SKIP() << "no second volume: " << t.Problem() << u.Problem();
    ts::WriteFile("T:\\held.txt", "held");
    ts::WriteFile("T:\\new.txt", "new");
    ts::WriteFile("U:\\old.txt", "old");
    {
        ts::HeldFile holdSource("T:\\held.txt");
        ASSERT_TRUE(holdSource.IsHeld());
        // The pending list holds renames, and a rename cannot cross volumes. Registering this
        // would promise a move that the restart cannot carry out, hence 1 and not 6.
        EXPECT_EQ(Trivalen("T:\\held.txt U:\\moved.txt"), 1u) << "a held source cannot move to U: at the restart";
        EXPECT_FALSE(HasPendingValue());
        // The counterpart with the same held file: on one volume it is accepted, so the refusal
        // above is due to the second volume and not to the hold.
        EXPECT_EQ(Trivalen("T:\\held.txt T:\\renamed.txt"), 6u) << "within its folder it can";
        EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt("T:\\held.txt"), Nt("T:\\renamed.txt")}));
        // The entry just made is wanted no more; left there, it would trip the next check for an
        // empty list.
        ts::ClearPendingValues();
    }
    {
        ts::HeldFile holdTarget("U:\\old.txt");
        ASSERT_TRUE(holdTarget.IsHeld());
        EXPECT_EQ(Trivalen("T:\\new.txt U:\\old.txt"), 1u) << "nor replace a held target there";
        EXPECT_FALSE(HasPendingValue());
    }
    EXPECT_EQ(ts::Snapshot("T:"), (std::vector<std::string>{"T:\\held.txt=held", "T:\\new.txt=new"}));
    EXPECT_EQ(ts::Snapshot("U:"), std::vector<std::string>{"U:\\old.txt=old"});
    for (const char* psz : {"T:\\held.txt", "T:\\new.txt", "U:\\old.txt"})
        DeleteFileA(psz);
}

TEST_F(CliTarget, ProcessListRunsAPendingReplaceAsAMoveOverTheTarget)
{
    std::string source = File("new.txt", "new"), target = File("old.txt", "old");
    std::string heldSource = File("held-new.txt", "held-new"), held = File("held.txt", "held");
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());
    // The list is written directly, as if earlier runs had left it: one replace that can be done
    // now and one whose target is in use.
    ts::WritePendingPairs({Nt(source), "!" + Nt(target), Nt(heldSource), "!" + Nt(held)});

    // One held entry is enough for 6, even though the other was carried out.
    EXPECT_EQ(Trivalen("/processlist"), 6u);
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(heldSource), "!" + Nt(held)}));
    hold.Release();
    // new.txt is gone, unlike after a replace from the command line, which copies and keeps its
    // source. A pending entry is a move, and running it early must have the same result.
    EXPECT_EQ(ts::Snapshot(m_temp.Path()),
              (std::vector<std::string>{heldSource + "=held-new", held + "=held", target + "=new"}));
}

// The current folder is deliberately not that of the source, so a target resolved against it would
// land in the wrong place and be noticed.
TEST_F(CliTarget, ABareOrRelativeTargetLiesBesideTheSource)
{
    std::string folder = m_temp / "c4", elsewhere = m_temp / "c4cwd";
    ts::MakeFolder(folder);
    ts::MakeFolder(folder + "\\sub");
    ts::MakeFolder(elsewhere);
    CurrentFolder current(elsewhere);
    ASSERT_TRUE(current.IsChanged());
    // The source is taken from the current folder and the target from the source's folder. In the
    // last case "..\c4\a.txt" seen from c4cwd is c4\a.txt, and "g.txt" then becomes c4\g.txt.
    struct Case
    {
        std::string source, target, landing;
    } cases[] = {
        {folder + "\\a.txt", "c.txt", folder + "\\c.txt"},
        {folder + "\\a.txt", ".\\d.txt", folder + "\\d.txt"},
        {folder + "\\a.txt", "sub\\e.txt", folder + "\\sub\\e.txt"},
        {folder + "\\a.txt", "..\\f.txt", m_temp / "f.txt"},
        {"..\\c4\\a.txt", "g.txt", folder + "\\g.txt"},
    };
    for (const Case& c : cases)
    {
        // Each move takes the file away, so it is written anew for each case.
        ts::WriteFile(folder + "\\a.txt", "a");
        EXPECT_EQ(Trivalen(Quote(c.source) + " " + Quote(c.target)), 4u) << c.source << " " << c.target;
        EXPECT_EQ(ts::ReadFile(c.landing), "a") << c.source << " " << c.target;
        EXPECT_FALSE(ts::Exists(folder + "\\a.txt"));
        DeleteFileA(c.landing.c_str());
    }
    EXPECT_TRUE(ts::Snapshot(elsewhere).empty());

    // Beside the source the target passes MAX_PATH, which the wide calls take as any other path.
    std::string deep = folder + "\\" + std::string(200, 'd');
    ts::MakeFolder(deep);
    ts::WriteFile(deep + "\\a.txt", "a");
    std::string landing = deep + "\\" + std::string(60, 'n') + ".txt";
    // Below the temporary folder the landing path adds 3 for "\c4", 201 for the deep folder and 65
    // for the name, 269 in all, which is over 260 wherever that folder lies. The source name is 59
    // characters shorter.
    ASSERT_GT(landing.size(), static_cast<size_t>(MAX_PATH));
    EXPECT_EQ(Trivalen(Quote(deep + "\\a.txt") + " " + std::string(60, 'n') + ".txt"), 4u);
    // The "\\?\" prefix lifts the MAX_PATH limit from the wide calls, so both this check and the
    // delete below can reach the file.
    EXPECT_NE(GetFileAttributesW((L"\\\\?\\" + ts::Wide(landing)).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(ts::Exists(deep + "\\a.txt"));
    DeleteFileW((L"\\\\?\\" + ts::Wide(landing)).c_str());
    EXPECT_FALSE(HasPendingValue());
}

// Both names lead to the same file, yet this must be neither refused as an operation onto itself
// (1) nor treated as a replace of an existing target (3). A file, a filled folder and an empty one
// are tried.
TEST_F(CliTarget, ARenameThatChangesOnlyTheLetterCaseIsARename)
{
    std::string file = File("readme.txt", "readme"), folder = m_temp / "docs";
    ts::MakeFolder(folder);
    ts::WriteFile(folder + "\\in.txt", "in");
    ts::MakeFolder(m_temp / "empty");
    // Wine keeps the old case on disk; that the rename reaches the system is shown by the entry's own tests.
    EXPECT_EQ(Trivalen(Quote(file) + " " + Quote(m_temp / "README.txt")), 4u);
    EXPECT_EQ(Trivalen(Quote(folder) + " " + Quote(m_temp / "DOCS")), 4u);
    EXPECT_EQ(Trivalen(Quote(m_temp / "empty") + " " + Quote(m_temp / "Empty")), 4u);
    EXPECT_FALSE(HasPendingValue());
    // Names are looked up without regard to case, so these reads show that the contents survived,
    // not which spelling is on disk.
    EXPECT_EQ(ts::ReadFile(m_temp / "README.txt"), "readme");
    EXPECT_EQ(ts::ReadFile(m_temp / "DOCS\\in.txt"), "in");
    EXPECT_TRUE(ts::Exists(m_temp / "Empty"));

    // Held, it waits for the restart as a rename, with nothing to replace.
    ts::HeldFile hold(file);
    ASSERT_TRUE(hold.IsHeld());
    EXPECT_EQ(Trivalen(Quote(file) + " " + Quote(m_temp / "ReadMe.txt")), 6u);
    // The target carries no "!": the only file of that name is the source itself.
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(file), Nt(m_temp / "ReadMe.txt")}));
}

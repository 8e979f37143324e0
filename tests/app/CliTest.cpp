// trivalen.exe as a batch file sees it: the command line in, the exit code out, and what the run
// left on disk and in the prefix's pending list.
#include "engine/PathRules.h"
#include "tests/support/ProcessWindows.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using ts::Nt;
using ts::Quote;
using ts::Trivalen;

namespace
{
// This is -1 as a DWORD, well away from the small codes 0 to 6 that the window-less runs return.
const DWORD kInteractive = 0xFFFFFFFF;

// The interactive run shows the main dialog, which is closed as soon as it appears so that the exit code
// can be read; a run that does not end is reported, not waited for.
DWORD RunInteractive(const std::string& args, bool& bShown)
{
    bShown = false;
    // The arguments follow the quoted program directly, so a caller has to begin them with a blank
    // unless they are empty.
    std::string cmd = Quote(ts::TrivalenExe()) + args;
    CHandle process;
    DWORD dwProcessId = 0;
    if (!ts::StartProcess(cmd, process, &dwProcessId))
    {
        ADD_FAILURE() << "cannot start " << cmd;
        // Zero differs from kInteractive, so the caller's own comparison fails as well.
        return 0;
    }
    bool bEnded = false;
    // Up to 600 waits of 100 ms give the run about a minute. The wait doubles as the pause between
    // two looks for windows.
    for (int i = 0; i < 600 && !bEnded; ++i)
    {
        bEnded = WaitForSingleObject(process, 100) == WAIT_OBJECT_0;
        if (!bEnded)
        {
            // Windows are looked for afresh in each round, because the dialog may not be up yet or
            // may be followed by another one.
            for (HWND hWnd : ts::VisibleWindowsOf(dwProcessId))
            {
                bShown = true;
                // Posting returns at once; sending would block this loop until the other process
                // handled the message.
                PostMessageA(hWnd, WM_CLOSE, 0, 0);
            }
        }
    }
    DWORD dwCode = 0;
    if (bEnded)
        GetExitCodeProcess(process, &dwCode);
    else
    {
        // A stuck run is ended so that it does not outlive the test, and dwCode stays 0.
        TerminateProcess(process, 0);
        ADD_FAILURE() << "did not end: " << cmd;
    }
    return dwCode;
}

// The same place through drive Z:, which the prefix maps to the Linux root.
std::string ThroughDriveZ(const std::string& path)
{
    // For example, a UnixPath of /tmp/x/f.txt becomes Z:/tmp/x/f.txt and, with the slashes turned,
    // Z:\tmp\x\f.txt.
    std::string z = "Z:" + ts::UnixPath(path);
    std::replace(z.begin(), z.end(), '/', '\\');
    return z;
}

// GetShortPathNameA returns 0 on failure and the size it needs when the buffer is too small, so
// only a result between the two is a path. Anything else gives an empty string, which the caller
// has to check for. The file must exist.
std::string ShortForm(const std::string& path)
{
    char szShort[MAX_PATH] = "";
    DWORD n = GetShortPathNameA(path.c_str(), szShort, MAX_PATH);
    return n > 0 && n < MAX_PATH ? szShort : "";
}

// Wine removes neither a link to a folder that has files nor a dangling one (and RemoveDirectoryA on a link
// to an empty folder removes that folder), so the link goes from the Linux side.
void RemoveLink(const std::string& link)
{
    std::string unix = ts::UnixPath(link);
    // With no Linux path there is nothing to hand to rm.
    if (unix.empty())
        return;
    // rm takes a link as itself and leaves what it points to, and -f keeps it quiet if the link is
    // already gone.
    ts::RunAndWait("Z:\\bin\\rm -f " + Quote(unix), 5000);
    // The link's disappearance is watched for rather than assumed once the command has returned,
    // for at most 100 times 50 ms, or 5 seconds.
    for (int i = 0; i < 100 && ts::Exists(link); ++i)
        Sleep(50);
}

// The return value of the read is the answer; what it put into data is of no interest here.
bool HasPendingValue()
{
    std::string data;
    return ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, "PendingFileRenameOperations", data);
}

// Runs write to a registry value shared by the whole prefix, so each test starts and ends without
// pending entries. The files, in contrast, are kept apart by a temporary folder per test.
class Cli : public ::testing::Test
{
protected:
    void SetUp() override { ts::ClearPendingValues(); }
    void TearDown() override { ts::ClearPendingValues(); }

    // A failed ASSERT leaves only this helper, not the test that called it. The FALSE lets the
    // copy overwrite, which the version test needs because it reuses the same two names in each
    // round.
    void CopyFixture(const char* pszName, const std::string& to)
    {
        ASSERT_TRUE(CopyFileA(ts::HelperPath(pszName).c_str(), to.c_str(), FALSE)) << pszName;
    }

    ts::TempFolder m_temp;
};
} // namespace

// None of these arguments is a path: bare switch characters and known switches leave the run
// without anything to do, so the dialog has to come up.
TEST_F(Cli, NoPathAndNoProcessListIsTheInteractiveRun)
{
    for (const char* pszArgs : {"", " /", " -", " /reboot /downgrade"})
    {
        bool bShown = false;
        EXPECT_EQ(RunInteractive(pszArgs, bShown), kInteractive) << "[" << pszArgs << "]";
        EXPECT_TRUE(bShown) << "[" << pszArgs << "]";
    }
}

TEST_F(Cli, ProcessListWithNothingPendingIsAnEmptyBatchAndIgnoresPaths)
{
    ts::WriteFile(m_temp / "keep.txt", "keep");
    // The switch is recognized from a short beginning, in either case, with "/" or "-", and even
    // with letters after its full name.
    for (const char* pszSwitch : {"/processlist", "/proc", "-P", "/PROCESSLISTS"})
    {
        // Had the path been used, the run would have deleted the file and returned 5.
        EXPECT_EQ(Trivalen(std::string(pszSwitch) + " " + Quote(m_temp / "keep.txt")), 0u) << pszSwitch;
        EXPECT_EQ(ts::ReadFile(m_temp / "keep.txt"), "keep") << pszSwitch;
        EXPECT_FALSE(HasPendingValue()) << pszSwitch;
    }
}

// The three calls are a delete, a replace and a rename, each with a source that is not there. They
// must fail with 1 and not be put off to a restart that could not do better.
TEST_F(Cli, MissingSourceFailsAndTouchesNothing)
{
    ts::WriteFile(m_temp / "target.txt", "target");
    EXPECT_EQ(Trivalen(Quote(m_temp / "missing.txt")), 1u);
    EXPECT_EQ(Trivalen(Quote(m_temp / "missing.txt") + " " + Quote(m_temp / "target.txt")), 1u);
    EXPECT_EQ(Trivalen(Quote(m_temp / "missing") + " " + Quote(m_temp / "new.txt")), 1u);
    EXPECT_EQ(ts::Snapshot(m_temp.Path()), std::vector<std::string>{m_temp / "target.txt=target"});
    EXPECT_FALSE(HasPendingValue());
}

// Exit code 2 stands for a replace refused because of the version. A difference in the last part
// of the number is enough, a source without a version counts as older than one that has it, and an
// unknown switch such as /x does not lift the refusal.
TEST_F(Cli, ReplaceRefusesANewerTargetUnlessDowngradeIsGiven)
{
    struct Case
    {
        const char* pszSwitch;
        const char* pszSource;
        const char* pszTarget;
        DWORD dwExit;
    } cases[] = {
        {"", "ver_5_1_2600_0.dll", "ver_5_1_2600_1.dll", 2},
        {"/downgrade", "ver_5_1_2600_0.dll", "ver_5_1_2600_1.dll", 3},
        {"/down", "ver_1_0_0_0.dll", "ver_2_0_0_0.dll", 3},
        {"-D", "ver_none.dll", "ver_2_0_0_0.dll", 3},
        {"/x", "ver_none.dll", "ver_2_0_0_0.dll", 2},
        {"", "ver_2_0_0_0.dll", "ver_1_0_0_0.dll", 3},
    };
    for (const Case& c : cases)
    {
        std::string source = m_temp / "source.dll", target = m_temp / "sub\\target.dll";
        ts::MakeFolder(m_temp / "sub");
        CopyFixture(c.pszSource, source);
        CopyFixture(c.pszTarget, target);
        std::string sourceData = ts::ReadFile(source), targetData = ts::ReadFile(target);
        // If the two files were equal, the checks below could not tell a replace from a refusal.
        ASSERT_NE(sourceData, targetData);

        std::string what = std::string(c.pszSwitch) + " " + c.pszSource + " over " + c.pszTarget;
        EXPECT_EQ(Trivalen(std::string(c.pszSwitch) + " " + Quote(source) + " " + Quote(target)), c.dwExit) << what;
        // Only 3 means that the target was written; after 2 it must still hold its own bytes.
        EXPECT_EQ(ts::ReadFile(target), c.dwExit == 3 ? sourceData : targetData) << what;
        EXPECT_EQ(ts::ReadFile(source), sourceData) << what;
    }
    EXPECT_FALSE(HasPendingValue());
}

// One file is taken through the immediate operations, each with its own exit code: 3 for a
// replace, 4 for a move or rename, 5 for a delete. Text "a" travels from a.txt to b.txt to
// other\c.txt and then goes.
TEST_F(Cli, FreeFilesAreReplacedMovedRenamedAndDeletedAtOnce)
{
    ts::MakeFolder(m_temp / "other");
    ts::WriteFile(m_temp / "new.txt", "new");
    ts::WriteFile(m_temp / "other\\old.txt", "old");
    EXPECT_EQ(Trivalen(Quote(m_temp / "new.txt") + " " + Quote(m_temp / "other\\old.txt")), 3u);
    EXPECT_EQ(ts::ReadFile(m_temp / "other\\old.txt"), "new");
    EXPECT_EQ(ts::ReadFile(m_temp / "new.txt"), "new") << "an immediate replace keeps its source";

    ts::WriteFile(m_temp / "a.txt", "a");
    EXPECT_EQ(Trivalen(Quote(m_temp / "a.txt") + " " + Quote(m_temp / "b.txt")), 4u);
    EXPECT_FALSE(ts::Exists(m_temp / "a.txt"));
    EXPECT_EQ(ts::ReadFile(m_temp / "b.txt"), "a");

    EXPECT_EQ(Trivalen(Quote(m_temp / "b.txt") + " " + Quote(m_temp / "other\\c.txt")), 4u);
    EXPECT_FALSE(ts::Exists(m_temp / "b.txt"));
    EXPECT_EQ(ts::ReadFile(m_temp / "other\\c.txt"), "a");

    EXPECT_EQ(Trivalen(Quote(m_temp / "other\\c.txt")), 5u);
    EXPECT_FALSE(ts::Exists(m_temp / "other\\c.txt"));

    EXPECT_EQ(ts::Snapshot(m_temp.Path()),
              (std::vector<std::string>{m_temp / "new.txt=new", m_temp / "other\\", m_temp / "other\\old.txt=new"}));
    EXPECT_FALSE(HasPendingValue());
}

TEST_F(Cli, FolderIsDeletedWithEverythingInItOrMovedAsAWhole)
{
    std::string folder = m_temp / "F";
    ts::MakeFolder(folder);
    ts::MakeFolder(folder + "\\S");
    ts::MakeFolder(folder + "\\Empty");
    ts::WriteFile(folder + "\\a.txt", "a");
    ts::WriteFile(folder + "\\S\\c.txt", "c");
    // A read-only file deep inside would stop a plain delete of the tree. The flags are set before
    // the move, so the moved folder brings this obstacle to the delete.
    SetFileAttributesA((folder + "\\S\\c.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    // G does not exist yet, so the folder takes that name as a whole, with its subfolders.
    EXPECT_EQ(Trivalen(Quote(folder) + " " + Quote(m_temp / "G")), 4u);
    EXPECT_FALSE(ts::Exists(folder));
    EXPECT_EQ(ts::ReadFile(m_temp / "G\\S\\c.txt"), "c");

    EXPECT_EQ(Trivalen(Quote(m_temp / "G")), 5u);
    EXPECT_TRUE(ts::Snapshot(m_temp.Path()).empty());

    ts::MakeFolder(m_temp / "Empty");
    EXPECT_EQ(Trivalen(Quote(m_temp / "Empty")), 5u);
    EXPECT_FALSE(ts::Exists(m_temp / "Empty"));
    EXPECT_FALSE(HasPendingValue());
}

TEST_F(Cli, FolderDeleteTakesEveryListedNameAsItIs)
{
    // A listed name is one component, dots and all: "..x" in F\S is F\S\..x, never F\Sx or the Fx beside F,
    // as a path canonicalization that takes "\.." apart would make it.
    std::string folder = m_temp / "F";
    ts::MakeFolder(folder);
    ts::MakeFolder(folder + "\\S");
    for (const char* pszName : {"S\\..x", "..x", "S\\.z", "S\\z..z"})
    {
        ts::WriteFile(folder + "\\" + pszName, "gone");
        // Makes sure that the odd name really was created as written; otherwise the delete would
        // be tested on some other file.
        ASSERT_TRUE(ts::Exists(folder + "\\" + pszName)) << pszName;
    }
    ts::WriteFile(m_temp / "Fx", "keep");

    EXPECT_EQ(Trivalen(Quote(folder)), 5u);
    EXPECT_EQ(ts::Snapshot(m_temp.Path()), std::vector<std::string>{m_temp / "Fx=keep"});
    EXPECT_FALSE(HasPendingValue());
}

TEST_F(Cli, SwitchesOfAnySpellingAreNotTakenForPaths)
{
    // Runs that end in 3, 4 or 5 never restart, so the reboot spellings are safe here; that they restart
    // after a delayed run is shown by the restart tests.
    for (const char* pszSwitch : {"/REBOOTNOW", "/rebo", "-REB", "/r", "/x", "-", "/downgradeplus"})
    {
        ts::WriteFile(m_temp / "f.txt", "f");
        // If the switch were taken for a path, it would be the source and f.txt the target, and
        // the run would not end in 5.
        EXPECT_EQ(Trivalen(std::string(pszSwitch) + " " + Quote(m_temp / "f.txt")), 5u) << pszSwitch;
        EXPECT_FALSE(ts::Exists(m_temp / "f.txt")) << pszSwitch;
        ts::WriteFile(m_temp / "g.txt", "g");
        // Here the switch stands between the two paths, so it must not use up the place of the
        // target either.
        EXPECT_EQ(Trivalen(Quote(m_temp / "g.txt") + " " + pszSwitch + " " + Quote(m_temp / "h.txt")), 4u) << pszSwitch;
        EXPECT_EQ(ts::ReadFile(m_temp / "h.txt"), "g") << pszSwitch;
        // A leftover h.txt would turn the next round's rename into a replace, with 3 instead of 4.
        DeleteFileA((m_temp / "h.txt").c_str());
    }
    EXPECT_FALSE(HasPendingValue());
}

TEST_F(Cli, PlainParametersBeyondTheSecondReplaceTheTarget)
{
    ts::WriteFile(m_temp / "a.txt", "a");
    // Each further path overwrites the target: b.txt is dropped, c.txt is used, and no b.txt is
    // ever made.
    EXPECT_EQ(Trivalen(Quote(m_temp / "a.txt") + " " + Quote(m_temp / "b.txt") + " " + Quote(m_temp / "c.txt")), 4u);
    EXPECT_EQ(ts::Snapshot(m_temp.Path()), std::vector<std::string>{m_temp / "c.txt=a"});

    // An empty first parameter leaves the source empty, so the next one is the source and nothing the target.
    EXPECT_EQ(Trivalen("\"\" " + Quote(m_temp / "c.txt")), 5u);
    EXPECT_TRUE(ts::Snapshot(m_temp.Path()).empty());
}

// The same held file serves as the target of a replace and as the source of a delete, a move and a
// rename. None can be done now, so all four end in 6 and differ only in the pair they register.
TEST_F(Cli, HeldFilesAreRegisteredForTheRestart)
{
    ts::MakeFolder(m_temp / "other");
    std::string replaceSource = m_temp / "new.txt", held = m_temp / "held.txt";
    ts::WriteFile(replaceSource, "new");
    ts::WriteFile(held, "held");
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());

    struct Case
    {
        const char* pszWhat;
        std::string args;
        // Only the replace has a "!" before its target. A delete has an empty second name, and a
        // move or rename is not allowed to overwrite.
        std::vector<std::string> pairs;
    } cases[] = {
        {"replace", Quote(replaceSource) + " " + Quote(held), {Nt(replaceSource), "!" + Nt(held)}},
        {"delete", Quote(held), {Nt(held), ""}},
        {"move", Quote(held) + " " + Quote(m_temp / "other\\moved.txt"), {Nt(held), Nt(m_temp / "other\\moved.txt")}},
        {"rename", Quote(held) + " " + Quote(m_temp / "renamed.txt"), {Nt(held), Nt(m_temp / "renamed.txt")}},
    };
    for (const Case& c : cases)
    {
        // Runs add to the list that is there, so it is emptied for each case to compare one pair
        // at a time.
        ts::ClearPendingValues();
        EXPECT_EQ(Trivalen(c.args), 6u) << c.pszWhat;
        EXPECT_EQ(ts::ReadPendingPairs(), c.pairs) << c.pszWhat;
    }
    hold.Release();
    // Held or not, the files are where they were: registering must not do half of the work in
    // advance.
    EXPECT_EQ(ts::Snapshot(m_temp.Path()),
              (std::vector<std::string>{m_temp / "held.txt=held", replaceSource + "=new", m_temp / "other\\"}))
        << "nothing is done before the restart";
}

TEST_F(Cli, FolderDeleteRegistersTheHeldFileBeforeItsFolder)
{
    std::string folder = m_temp / "F";
    ts::MakeFolder(folder);
    ts::MakeFolder(folder + "\\S");
    ts::WriteFile(folder + "\\free.txt", "free");
    ts::WriteFile(folder + "\\S\\held.txt", "held");
    ts::HeldFile hold(folder + "\\S\\held.txt");
    ASSERT_TRUE(hold.IsHeld());

    EXPECT_EQ(Trivalen(Quote(folder)), 6u);
    // The restart works through the list from the top and a folder can only be removed once it is
    // empty, so the file comes first, then S, then F. free.txt is missing here because it was
    // deleted at once.
    EXPECT_EQ(ts::ReadPendingPairs(),
              (std::vector<std::string>{Nt(folder + "\\S\\held.txt"), "", Nt(folder + "\\S"), "", Nt(folder), ""}));
    hold.Release();
    EXPECT_EQ(ts::Snapshot(m_temp.Path()),
              (std::vector<std::string>{folder + "\\", folder + "\\S\\", folder + "\\S\\held.txt=held"}));
}

TEST_F(Cli, ProcessListRunsWhatIsFreeAndRegistersWhatIsStillHeldInTheOldOrder)
{
    std::string free = m_temp / "free.txt", heldDelete = m_temp / "held-delete.txt";
    std::string source = m_temp / "source.txt", heldTarget = m_temp / "held-target.txt";
    ts::WriteFile(free, "free");
    ts::WriteFile(heldDelete, "held-delete");
    ts::WriteFile(source, "source");
    ts::WriteFile(heldTarget, "held-target");
    ts::HeldFile holdDelete(heldDelete), holdTarget(heldTarget);
    ASSERT_TRUE(holdDelete.IsHeld() && holdTarget.IsHeld());

    // Of the four entries the first and the last are held, free.txt can be deleted now and
    // gone.txt does not exist.
    std::vector<std::string> pending = {Nt(source), "!" + Nt(heldTarget), Nt(free), "", Nt(m_temp / "gone.txt"), "",
                                        Nt(heldDelete), ""};
    ts::WritePendingPairs(pending);

    // The result is 6 and not 1, so an entry whose file is already gone counts as settled, not as
    // a failure. The path on the command line plays no part.
    EXPECT_EQ(Trivalen("/processlist " + Quote(m_temp / "unrelated.txt")), 6u);
    EXPECT_FALSE(ts::Exists(free));
    // The two held entries keep their order, as later entries may depend on earlier ones.
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(source), "!" + Nt(heldTarget), Nt(heldDelete), ""}));
    std::string backup;
    DWORD dwType = 0;
    // The backup has to hold the list as it was before the run, entries since carried out
    // included, in the same registry type and with the same bytes.
    EXPECT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, "PendingFileRenameOperations.Backup", backup, &dwType));
    EXPECT_EQ(dwType, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(backup, ts::MultiSz(pending));
    holdTarget.Release();
    EXPECT_EQ(ts::ReadFile(source), "source");
    EXPECT_EQ(ts::ReadFile(heldTarget), "held-target");
}

TEST_F(Cli, ProcessListReportsTheFirstFailure)
{
    std::string free = m_temp / "free.txt", held = m_temp / "held.txt";
    ts::WriteFile(free, "free");
    ts::WriteFile(held, "held");
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());
    // A move onto a name in a folder that does not exist fails for good; the later entries still run.
    ts::WritePendingPairs({Nt(held), "", Nt(free), Nt(m_temp / "no\\such\\free.txt"), Nt(free), ""});

    // One entry is still held, which alone would give 6, but a failure outranks it.
    EXPECT_EQ(Trivalen("/processlist"), 1u);
    // The failed move left free.txt in place, and the third entry then deleted it, which shows
    // that the batch went on.
    EXPECT_FALSE(ts::Exists(free));
    // The move that failed is dropped from the list; only the held delete stays.
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(held), ""}));
}

TEST_F(Cli, VeryLongCommandLinesFailWithoutTouchingAnything)
{
    ts::WriteFile(m_temp / "a.txt", "a");
    // With 30000 characters the command still fits the limit of 32767 for starting a process,
    // while the name is far beyond any valid path.
    std::string longName(30000, 'n');
    std::string manyPaths;
    // Stops at the first length of 30000 or more, so it goes over by less than one more path.
    while (manyPaths.size() < 30000)
        manyPaths += " " + Quote(m_temp / "missing.txt");
    struct Case
    {
        const char* pszWhat;
        std::string args;
    } cases[] = {
        {"long source", Quote(m_temp / longName) + " " + Quote(m_temp / "a.txt")},
        {"long target", Quote(m_temp / "a.txt") + " " + Quote(m_temp / longName)},
        {"long lone path", Quote(m_temp.Path() + "\\" + longName)},
        {"long switch", "/" + longName + " " + Quote(m_temp / "missing.txt")},
        {"many paths", manyPaths},
    };
    for (const Case& c : cases)
    {
        // A path cut short on the way could name something that exists. The code 1 and the
        // untouched a.txt show that none did.
        EXPECT_EQ(Trivalen(c.args), 1u) << c.pszWhat;
        EXPECT_EQ(ts::Snapshot(m_temp.Path()), std::vector<std::string>{m_temp / "a.txt=a"}) << c.pszWhat;
        EXPECT_FALSE(HasPendingValue()) << c.pszWhat;
    }
}

TEST_F(Cli, ReplaceOntoAFolderFailsAndRegistersNothing)
{
    std::string folder = m_temp / "folder";
    ts::MakeFolder(folder);
    ts::WriteFile(folder + "\\inside.txt", "inside");
    ts::WriteFile(m_temp / "file.txt", "file");
    // An existing folder as target is neither replaced by the file nor taken as the place to move
    // it into.
    EXPECT_EQ(Trivalen(Quote(m_temp / "file.txt") + " " + Quote(folder)), 1u);
    EXPECT_FALSE(HasPendingValue());
    EXPECT_EQ(ts::Snapshot(m_temp.Path()),
              (std::vector<std::string>{m_temp / "file.txt=file", folder + "\\", folder + "\\inside.txt=inside"}));
}

TEST_F(Cli, FolderDeleteLeavesTheFilesBehindALinkAlone)
{
    std::string elsewhere = m_temp / "elsewhere", folder = m_temp / "F";
    ts::MakeFolder(elsewhere);
    ts::MakeFolder(elsewhere + "\\sub");
    ts::WriteFile(elsewhere + "\\one.txt", "one");
    ts::WriteFile(elsewhere + "\\sub\\two.txt", "two");
    ts::MakeFolder(folder);
    ts::WriteFile(folder + "\\own.txt", "own");
    ASSERT_TRUE(ts::MakeSymbolicLink(elsewhere, folder + "\\link"));
    // Taken before the run, so that the folder behind the link can be compared name by name and
    // byte by byte afterwards.
    std::vector<std::string> before = ts::Snapshot(elsewhere);

    // Wine will not remove a link while its target has files, so the run may end delayed; what matters
    // is what lies behind the link.
    Trivalen(Quote(folder));
    EXPECT_EQ(ts::Snapshot(elsewhere), before);
    EXPECT_FALSE(ts::Exists(folder + "\\own.txt"));
    // A delayed delete would do its harm only at the restart, so the registered names are checked
    // too: neither the real folder nor anything reached through the link may be listed. The link
    // itself may be, which is why the second search ends in a backslash.
    for (const std::string& path : ts::ReadPendingPairs())
    {
        EXPECT_EQ(path.find(elsewhere), std::string::npos) << path;
        EXPECT_EQ(path.find(folder + "\\link\\"), std::string::npos) << path;
    }
    // The link has to go before the temporary folder is cleared, since Wine would not remove it
    // there.
    RemoveLink(folder + "\\link");
}

// All cases share one set of files, which works because every run has to leave them as they were.
// After each one the exit code, the whole tree and the pending list are compared.
TEST_F(Cli, OperationsOntoThemselvesIntoTheirOwnFolderOrOntoDevicesAreRefusedBeforeAnythingChanges)
{
    std::string file = m_temp / "f.txt", longName = m_temp / "Long File Name.txt", folder = m_temp / "D";
    std::string held = m_temp / "held.txt", link = m_temp / "link", emptyLink = m_temp / "elink";
    ts::WriteFile(file, "f");
    ts::WriteFile(longName, "long");
    ts::MakeFolder(folder);
    ts::MakeFolder(folder + "\\sub");
    ts::WriteFile(folder + "\\in.txt", "in");
    ts::WriteFile(held, "held");
    ts::MakeFolder(m_temp / "elsewhere");
    ts::WriteFile(m_temp / "elsewhere\\one.txt", "one");
    ts::MakeFolder(m_temp / "emptyplace");
    ASSERT_TRUE(ts::MakeSymbolicLink(m_temp / "elsewhere", link));
    ASSERT_TRUE(ts::MakeSymbolicLink(m_temp / "emptyplace", emptyLink));
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());
    std::string shortName = ShortForm(longName);
    ASSERT_FALSE(shortName.empty());
    // The two spellings have to differ for a plain comparison of paths; otherwise the short-name
    // case below would not show that the run looks at the file behind the name.
    ASSERT_FALSE(IsSamePath(shortName.c_str(), longName.c_str()));
    std::string fileThroughZ = ThroughDriveZ(file), folderThroughZ = ThroughDriveZ(folder);
    // Proves that the Z: spelling reaches the same file, without which those cases would fail with
    // 1 just for a missing source.
    ASSERT_EQ(ts::ReadFile(fileThroughZ), "f");
    // Taken with the hold in place, as the snapshots in the loop are, so that both see the held
    // file under the same conditions.
    std::vector<std::string> before = ts::Snapshot(m_temp.Path());

    // A label that begins with "..." continues the one above it and varies only how the same place
    // is written.
    struct Case
    {
        const char* pszWhat;
        std::string args;
    } cases[] = {
        {"replace onto itself", Quote(file) + " " + Quote(file)},
        {"... through .\\", Quote(file) + " " + Quote(m_temp / ".\\f.txt")},
        {"... through ..\\", Quote(file) + " " + Quote(folder + "\\sub\\..\\..\\f.txt")},
        {"... through another drive letter", Quote(file) + " " + Quote(fileThroughZ)},
        {"... by its short name", Quote(shortName) + " " + Quote(longName)},
        {"... while it is held", Quote(held) + " " + Quote(held)},
        {"folder onto itself", Quote(folder) + " " + Quote(folder)},
        {"... with a trailing backslash", Quote(folder) + " " + Quote(folder + "\\")},
        {"... through .\\", Quote(folder) + " " + Quote(m_temp / ".\\D")},
        {"... through another drive letter", Quote(folder) + " " + Quote(folderThroughZ)},
        {"folder into its empty subfolder", Quote(folder) + " " + Quote(folder + "\\sub")},
        {"... through another drive letter", Quote(folder) + " " + Quote(folderThroughZ + "\\sub")},
        {"... below it", Quote(folder) + " " + Quote(folder + "\\sub\\deeper")},
        // Wine opens a link only as the folder behind it, so the link cannot go as itself and the run
        // refuses; on Windows RemoveDirectoryA takes the link alone.
        {"folder link", Quote(link)},
        {"... with a trailing backslash", Quote(link + "\\")},
        {"link to an empty folder", Quote(emptyLink)},
        {"... with a trailing backslash", Quote(emptyLink + "\\")},
        {"replace onto NUL", Quote(file) + " NUL"},
        {"... onto nul.txt in a folder", Quote(file) + " " + Quote(m_temp / "nul.txt")},
        {"... onto CON", Quote(file) + " con"},
        {"... onto COM1 in a folder", Quote(file) + " " + Quote(m_temp / "COM1")},
        {"... onto LPT9 with an extension", Quote(file) + " " + Quote(m_temp / "lpt9.log")},
        {"... onto AUX with a blank", Quote(file) + " " + Quote(m_temp / "aux .txt")},
        {"delete of PRN", "PRN"},
        {"move from NUL", "NUL " + Quote(m_temp / "from-nul.txt")},
        {"... onto CLOCK$", Quote(file) + " " + Quote(m_temp / "CLOCK$")},
        {"... onto conin$", Quote(file) + " conin$"},
        {"... onto CONOUT$ with an extension", Quote(file) + " " + Quote(m_temp / "CONOUT$.txt")},
        {"move into a stream", Quote(file) + " " + Quote(m_temp / "b.txt:s")},
        {"... into the data stream", Quote(file) + " " + Quote(m_temp / "a.txt::$DATA")},
        {"replace into a stream of the target", Quote(longName) + " " + Quote(file + ":s")},
        {"delete of a stream", Quote(file + ":s")},
        {"move of a stream", Quote(file + "::$DATA") + " " + Quote(m_temp / "g.txt")},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Trivalen(c.args), 1u) << c.pszWhat;
        EXPECT_EQ(ts::Snapshot(m_temp.Path()), before) << c.pszWhat;
        // One source is held, and a run that checked for that first would register the operation
        // and end in 6.
        EXPECT_FALSE(HasPendingValue()) << c.pszWhat;
    }
    hold.Release();
    // Both links go by way of the Linux side, because Wine cannot take them away as links.
    RemoveLink(link);
    RemoveLink(emptyLink);
}

TEST_F(Cli, ProcessListDropsAPendingOperationOntoItself)
{
    std::string held = m_temp / "held.txt", file = m_temp / "f.txt";
    ts::WriteFile(held, "held");
    ts::WriteFile(file, "f");
    ts::HeldFile hold(held);
    ASSERT_TRUE(hold.IsHeld());
    // Both entries name one file twice, the first held and the second free and spelled with ".\".
    // Neither the hold nor the spelling may hide that.
    ts::WritePendingPairs({Nt(held), "!" + Nt(held), Nt(file), "!" + Nt(m_temp / ".\\f.txt")});

    // The held entry must not be put off with 6: it is refused, and the list is empty afterwards.
    EXPECT_EQ(Trivalen("/processlist"), 1u);
    EXPECT_FALSE(HasPendingValue());
    hold.Release();
    EXPECT_EQ(ts::Snapshot(m_temp.Path()), (std::vector<std::string>{file + "=f", held + "=held"}));
}

// The volume is small on purpose: 64 KB has room for the short texts but not for the file of 100
// KB, so a copy onto it breaks off partway.
TEST_F(Cli, ASecondVolumeTakesCompleteReplacesOnlyAndNoDelayedMoves)
{
    ts::ScratchVolume volume('T', "64k");
    if (!volume.Problem().empty())
        GTEST_SKIP() << "no second volume: " << volume.Problem();
    std::string small = m_temp / "small.txt", big = m_temp / "big.txt", held = m_temp / "held.txt";
    ts::WriteFile(small, "new");
    ts::WriteFile(big, std::string(100 * 1024, 'b'));
    ts::WriteFile(held, "held");
    ts::WriteFile("T:\\old.txt", "old");
    ts::WriteFile("T:\\other.txt", "other");

    EXPECT_EQ(Trivalen(Quote(small) + " T:\\other.txt"), 3u);
    EXPECT_EQ(ts::Snapshot("T:"), (std::vector<std::string>{"T:\\old.txt=old", "T:\\other.txt=new"}))
        << "the temporary copy is gone";

    // The copy fails before the target is touched, so old.txt keeps its content, and the part
    // already written must be gone as well.
    EXPECT_EQ(Trivalen(Quote(big) + " T:\\old.txt"), 1u) << "the volume is full before the copy is";
    EXPECT_EQ(ts::Snapshot("T:"), (std::vector<std::string>{"T:\\old.txt=old", "T:\\other.txt=new"}));
    EXPECT_FALSE(HasPendingValue());

    {
        ts::HeldFile holdSource(held);
        ASSERT_TRUE(holdSource.IsHeld());
        // The restart can rename but not copy, so an operation from the temporary folder to T:
        // that cannot be done now is refused and not registered.
        EXPECT_EQ(Trivalen(Quote(held) + " T:\\moved.txt"), 1u) << "a held source cannot move to T: at the restart";
        EXPECT_FALSE(HasPendingValue());
    }
    {
        ts::HeldFile holdTarget("T:\\old.txt");
        ASSERT_TRUE(holdTarget.IsHeld());
        EXPECT_EQ(Trivalen(Quote(small) + " T:\\old.txt"), 1u) << "nor replace a held target there";
        EXPECT_FALSE(HasPendingValue());
    }
    EXPECT_EQ(ts::Snapshot("T:"), (std::vector<std::string>{"T:\\old.txt=old", "T:\\other.txt=new"}));
    EXPECT_EQ(ts::ReadFile(held), "held");
    EXPECT_EQ(ts::ReadFile(small), "new");
    DeleteFileA("T:\\old.txt");
    DeleteFileA("T:\\other.txt");
}

TEST_F(Cli, AReplaceOverAHeldTargetLeavesNoTemporaryFile)
{
    std::string source = m_temp / "new.txt", target = m_temp / "old.txt";
    ts::WriteFile(source, "new");
    ts::WriteFile(target, "old");
    ts::HeldFile hold(target);
    ASSERT_TRUE(hold.IsHeld());
    EXPECT_EQ(Trivalen(Quote(source) + " " + Quote(target)), 6u);
    // The pair names the user's own source and not a temporary copy, which would have to stay on
    // disk until the restart.
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(source), "!" + Nt(target)}));
    hold.Release();
    EXPECT_EQ(ts::Snapshot(m_temp.Path()), (std::vector<std::string>{source + "=new", target + "=old"}));
}

namespace
{
// Top-level windows, hidden ones included, and message-only windows of a process.
int CountWindowsOf(DWORD dwProcessId)
{
    int n = 0;
    // A null parent goes through the children of the desktop, which are the top-level windows;
    // HWND_MESSAGE goes through the message-only windows, which that first pass does not meet.
    for (HWND hParent : {static_cast<HWND>(nullptr), HWND_MESSAGE})
    {
        for (HWND h = FindWindowExA(hParent, nullptr, nullptr, nullptr); h != nullptr;
             h = FindWindowExA(hParent, h, nullptr, nullptr))
        {
            // Starts at 0 in each round, so a window that vanishes before the call is not counted
            // under the owner of the one before.
            DWORD dwOwner = 0;
            GetWindowThreadProcessId(h, &dwOwner);
            if (dwOwner == dwProcessId)
                ++n;
        }
    }
    return n;
}
} // namespace

TEST_F(Cli, AWindowLessRunMakesNoWindow)
{
    // Enough files that the run lasts while its windows, if it had any, are looked for.
    std::string folder = m_temp / "many";
    ts::MakeFolder(folder);
    for (int i = 0; i < 1500; ++i)
        ts::WriteFile(folder + "\\" + std::to_string(i) + ".txt", "x");

    CHandle process;
    DWORD dwProcessId = 0;
    ASSERT_TRUE(ts::StartProcess(Quote(ts::TrivalenExe()) + " " + Quote(folder), process, &dwProcessId));
    int nLooks = 0, nWindows = 0;
    // A wait of 0 only asks whether the run is still going, which packs as many looks as possible
    // into its life. The upper limit keeps the loop from running on without end.
    while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && nLooks < 100000)
    {
        // The counts are added up, so one window seen in a single look is enough to fail the test.
        nWindows += CountWindowsOf(dwProcessId);
        ++nLooks;
    }
    EXPECT_EQ(ts::WaitForExit(process, 60000), 5u);
    EXPECT_FALSE(ts::Exists(folder));
    // Finding no window proves something only if the run was looked at often enough.
    EXPECT_GT(nLooks, 10) << "the run ended before it could be watched";
    EXPECT_EQ(nWindows, 0);
}

TEST_F(Cli, OnTheNineXLineAReplaceSwapsByRenames)
{
    // Wine reports the 9x line to an executable registered under its name, so a copy of trivalen.exe
    // runs there without changing what the other tests see.
    ts::NineXCopy nineX(m_temp);
    // Refers to the path kept in nineX, which therefore has to live until the last run.
    const std::string& exe = nineX.Path();
    // The runs work in a folder of their own, so that the snapshots do not pick up the copied
    // program.
    ts::MakeFolder(m_temp / "work");
    std::string source = m_temp / "work\\new.txt", target = m_temp / "work\\old.txt";
    ts::WriteFile(source, "new");
    ts::WriteFile(target, "old");

    // The copy is started by its own path, because Trivalen would start the regular program and
    // miss the 9x branch.
    EXPECT_EQ(ts::RunAndWait(Quote(exe) + " " + Quote(source) + " " + Quote(target)), 3u);
    EXPECT_EQ(ts::Snapshot(m_temp / "work"), (std::vector<std::string>{source + "=new", target + "=new"}));
    ts::WriteFile(source, "newer");
    // The same file under another letter case and with ".\" must be recognized on this line as
    // well. Swapping by renames would otherwise move the source out of its own way.
    EXPECT_EQ(ts::RunAndWait(Quote(exe) + " " + Quote(source) + " " + Quote(m_temp / "WORK\\.\\new.txt")), 1u);
    EXPECT_EQ(ts::Snapshot(m_temp / "work"), (std::vector<std::string>{source + "=newer", target + "=new"}));
    EXPECT_FALSE(HasPendingValue());
}

/*
 * Runs CFileEntry against files and folders in a temporary folder and checks what it decides, does
 * and reports. Building an entry picks the action from the two paths and from what the disk holds
 * at that moment, so a test prepares the disk first; Execute then acts at once, registers the work
 * for the restart, or fails. The outcome is read back from the status, the last error, the disk
 * and the list of pending pairs. That list outlives an entry and is cleared around each test.
 * Where the disk alone cannot bring about a situation, a system call is replaced for the lifetime
 * of a ts::SystemCallOverride.
 */
#include "engine/FileEntry.h"
#include "engine/Protection.h"
#include "engine/SystemInfo.h"
#include "tests/support/SystemCallOverride.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ts::Ansi;
using ts::Nt;

namespace
{
// GoogleTest builds a new fixture object for each test, so each one starts with its own m_temp and
// no files from another test.
class FileEntryTest : public ::testing::Test
{
protected:
    // Pending pairs are compared exactly, so one left behind by an earlier test or an aborted run
    // would fail a later comparison. Clearing afterwards as well keeps a test's own pairs from
    // staying registered.
    void SetUp() override { ts::ClearPendingValues(); }
    void TearDown() override { ts::ClearPendingValues(); }

    // The name may hold a subfolder, as in "other\\b.txt"; the tests make that folder first. The
    // full path comes back, ready to hand to an entry.
    std::string File(const std::string& name, const std::string& data = "data")
    {
        ts::WriteFile(m_temp / name, data);
        return m_temp / name;
    }
    std::string Folder(const std::string& name)
    {
        ts::MakeFolder(m_temp / name);
        return m_temp / name;
    }

    ts::TempFolder m_temp;
};

// Answers for the system's protection query: a path counts as protected when the text "protected"
// occurs anywhere in it, in exactly this letter case. So protected.dll is protected and src.dll is
// not.
BOOL WINAPI ProtectTargets(HANDLE, LPCWSTR pszPath)
{
    return wcsstr(pszPath, L"protected") != nullptr;
}

// Fails with an error that differs from the sharing violation a held file gives, so a test can
// tell which of the two errors an entry kept.
BOOL WINAPI RefuseToSchedule(LPCSTR, LPCSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
} // namespace

// Nothing is executed here: the action, the folder flag and the untouched status must be right as
// soon as the constructor returns.
TEST_F(FileEntryTest, ClassifiesByPathsAndDisk)
{
    std::string file = File("a.txt");
    std::string other = Folder("other");
    std::string existing = File("other\\b.txt");
    std::string folder = Folder("dir");
    std::string emptyFolder = Folder("empty");
    // An empty target means delete. For a file, an existing target means replace, even when it is
    // a folder; a new name in the same folder is a rename, and one in another folder a move. A
    // folder with a target is a move even within the same parent, as dir to nowhere shows.
    struct Case
    {
        std::string source, target;
        int nAction;
        BOOL bFolder;
    } cases[] = {
        {file, "", actionDelete, FALSE},
        {file, existing, actionReplace, FALSE},
        {file, m_temp / "renamed.txt", actionRename, FALSE},
        {file, other + "\\new.txt", actionMove, FALSE},
        {file, emptyFolder, actionReplace, FALSE},
        {folder, emptyFolder, actionMove, TRUE},
        {folder, m_temp / "nowhere", actionMove, TRUE},
        {folder, "", actionDelete, TRUE},
    };
    for (const Case& c : cases)
    {
        CFileEntry entry(c.source.c_str(), c.target.c_str());
        EXPECT_EQ(entry.m_nAction, c.nAction) << c.source << " -> " << c.target;
        EXPECT_EQ(entry.m_bFolder, c.bFolder) << c.source;
        EXPECT_EQ(entry.m_nStatus, statusNone);
        EXPECT_FALSE(entry.m_bProtected);
    }
    // A null target counts as an empty one.
    CFileEntry nulls(file.c_str(), nullptr);
    EXPECT_EQ(nulls.m_nAction, actionDelete);
}

// The steps build on each other: replace copies src.txt over dst.txt and leaves the source, rename
// then turns src.txt into renamed.txt, and move takes renamed.txt into sub. Changing one step
// changes the input of the next.
TEST_F(FileEntryTest, CarriesOutFreeOperationsAtOnce)
{
    std::string src = File("src.txt", "new");
    std::string dst = File("dst.txt", "old");
    CFileEntry replace(src.c_str(), dst.c_str());
    EXPECT_EQ(replace.Execute(FALSE), statusReplaced);
    EXPECT_EQ(ts::ReadFile(dst), "new");
    EXPECT_TRUE(ts::Exists(src));

    CFileEntry rename(src.c_str(), (m_temp / "renamed.txt").c_str());
    ASSERT_EQ(rename.m_nAction, actionRename);
    EXPECT_EQ(rename.Execute(FALSE), statusMoved);
    EXPECT_EQ(ts::ReadFile(m_temp / "renamed.txt"), "new");

    // The target's folder has to exist before the move, and its being a different folder is what
    // makes this a move and not a rename.
    Folder("sub");
    CFileEntry move((m_temp / "renamed.txt").c_str(), (m_temp / "sub\\moved.txt").c_str());
    ASSERT_EQ(move.m_nAction, actionMove);
    EXPECT_EQ(move.Execute(FALSE), statusMoved);
    EXPECT_TRUE(ts::Exists(m_temp / "sub\\moved.txt"));

    // Windows refuses to delete a read-only file, so success here shows that Execute deals with
    // the attributes first. A refusal met on the way must not remain in m_dwLastError.
    std::string hidden = File("hidden.txt");
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    CFileEntry remove(hidden.c_str(), "");
    EXPECT_EQ(remove.Execute(FALSE), statusDeleted);
    EXPECT_FALSE(ts::Exists(hidden));
    EXPECT_EQ(remove.m_dwLastError, 0u);
    EXPECT_TRUE(ts::ReadPendingPairs().empty());
}

// The target sits in a folder of its own, so a *.tmp file found there can only come from the
// replace.
TEST_F(FileEntryTest, ReplaceLeavesNoTemporaryFile)
{
    std::string src = File("src.txt", "new");
    Folder("sub");
    std::string dst = File("sub\\dst.txt", "old");
    CFileEntry replace(src.c_str(), dst.c_str());
    EXPECT_EQ(replace.Execute(FALSE), statusReplaced);
    EXPECT_EQ(ts::ReadFile(dst), "new");
    EXPECT_EQ(ts::ReadFile(src), "new");
    WIN32_FIND_DATAA data;
    CFindFile find;
    // The message is evaluated only when the expectation fails, which means a file was found and
    // data has been filled in.
    EXPECT_FALSE(find.FindFirst((m_temp / "sub\\*.tmp").c_str(), &data)) << data.cFileName;
}

TEST_F(FileEntryTest, RefusalsCarryTheirReason)
{
    std::string file = File("f.txt");
    std::string folder = Folder("D");
    Folder("D\\sub");
    // Two kinds of refusal: a source placed onto or into itself gives ERROR_INVALID_PARAMETER,
    // while device names and names with a stream part after a colon give ERROR_INVALID_NAME.
    // Source and target are both checked, and a device name counts even behind a folder, as with
    // clock$ in the temporary folder.
    struct Case
    {
        std::string source, target;
        DWORD dwError;
    } cases[] = {
        {file, file, ERROR_INVALID_PARAMETER},
        {folder, folder + "\\sub", ERROR_INVALID_PARAMETER},
        {file, "NUL", ERROR_INVALID_NAME},
        {"CON", "", ERROR_INVALID_NAME},
        {file, m_temp / "clock$", ERROR_INVALID_NAME},
        {"CONIN$", m_temp / "in.txt", ERROR_INVALID_NAME},
        {file, "CONOUT$", ERROR_INVALID_NAME},
        {file, m_temp / "b.txt:s", ERROR_INVALID_NAME},
        {file, m_temp / "a.txt::$DATA", ERROR_INVALID_NAME},
        {file + ":s", m_temp / "g.txt", ERROR_INVALID_NAME},
        {file + ":s", "", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases)
    {
        CFileEntry entry(c.source.c_str(), c.target.c_str());
        EXPECT_EQ(entry.Execute(FALSE), statusFailed) << c.source << " -> " << c.target;
        EXPECT_EQ(entry.m_dwLastError, c.dwError) << c.source << " -> " << c.target;
    }
    // A refused entry must leave no trace: the folder and the file are as before, and nothing
    // waits for the restart.
    EXPECT_TRUE(ts::Exists(folder + "\\sub"));
    EXPECT_EQ(ts::ReadFile(file), "data");
    EXPECT_TRUE(ts::ReadPendingPairs().empty());
}

// The moved folder takes the place of the empty one, so f.txt ends up directly in empty and not in
// empty\\dir. That makes empty a filled folder, which the second half uses as its source.
TEST_F(FileEntryTest, MovesAFolderOntoAnEmptyFolderOnly)
{
    std::string folder = Folder("dir");
    File("dir\\f.txt");
    std::string empty = Folder("empty");
    CFileEntry move(folder.c_str(), empty.c_str());
    EXPECT_EQ(move.Execute(FALSE), statusMoved);
    EXPECT_TRUE(ts::Exists(empty + "\\f.txt"));

    std::string full = Folder("full");
    File("full\\g.txt");
    CFileEntry blocked(empty.c_str(), full.c_str());
    EXPECT_EQ(blocked.Execute(FALSE), statusFailed);
    // Only the presence of an error is required, not a particular code. A blocked folder move is
    // also not put off to the restart.
    EXPECT_NE(blocked.m_dwLastError, 0u);
    EXPECT_TRUE(ts::Exists(empty + "\\f.txt"));
    EXPECT_TRUE(ts::Exists(full + "\\g.txt"));
    EXPECT_TRUE(ts::ReadPendingPairs().empty());
}

// The existing target makes this a replace, so the old content proves that the target is left
// alone when there is no source to put in its place.
TEST_F(FileEntryTest, MissingSourceFailsWithoutTouchingAnything)
{
    std::string dst = File("dst.txt", "old");
    CFileEntry entry((m_temp / "gone.txt").c_str(), dst.c_str());
    EXPECT_EQ(entry.Execute(FALSE), statusFailed);
    EXPECT_EQ(entry.m_dwLastError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ts::ReadFile(dst), "old");
}

// For a file in use, Execute reports statusDelayed and leaves one pair: the source in the system's
// form, then the target.
TEST_F(FileEntryTest, RegistersWhatIsInUseForTheRestart)
{
    std::string held = File("held.txt", "old");
    std::string src = File("src.txt", "new");
    ts::HeldFile holder(held);
    ASSERT_TRUE(holder.IsHeld());

    // A delete is registered with an empty second string. A replace puts "!" before the target,
    // the system's mark that an existing file may be overwritten; a rename to a free name goes
    // without it.
    struct Case
    {
        std::string source, target;
        std::vector<std::string> pair;
    } cases[] = {
        {held, "", {Nt(held), ""}},
        {src, held, {Nt(src), "!" + Nt(held)}},
        {held, m_temp / "renamed.txt", {Nt(held), Nt(m_temp / "renamed.txt")}},
    };
    for (const Case& c : cases)
    {
        // Without this, the pairs of earlier cases would still be in the list and the comparison
        // with a single pair would fail.
        ts::ClearPendingValues();
        CFileEntry entry(c.source.c_str(), c.target.c_str());
        EXPECT_EQ(entry.Execute(FALSE), statusDelayed) << c.source << " -> " << c.target;
        // The immediate attempt failed, but a successful registration counts as success, so no
        // error remains.
        EXPECT_EQ(entry.m_dwLastError, 0u);
        EXPECT_EQ(ts::ReadPendingPairs(), c.pair);
    }
    // Released before reading, so that the holder cannot get in the way. The old content shows
    // that registering changed nothing on disk yet.
    holder.Release();
    EXPECT_EQ(ts::ReadFile(held), "old");
}

TEST_F(FileEntryTest, DeleteGoesByWhatTheDiskHoldsAtTheRunNotAtClassification)
{
    // Each case is classified as a file (or as missing), then the disk changes before the run.
    enum Change
    {
        madeReadOnly,
        madeHiddenSystem,
        held,
        removed,
        nowEmptyFolder,
        nowFullFolder,
        createdAfter,
    };
    // A folder that still has content cannot be removed at once and is registered just like a held
    // file. A source that has vanished fails and registers nothing, while one that appears only
    // after classification is deleted normally.
    struct Case
    {
        Change change;
        int nStatus;
        DWORD dwError;
        bool bGone;
        std::vector<std::string> pending;  // "P" stands for the source in the system's form
    } cases[] = {
        {madeReadOnly, statusDeleted, 0, true, {}},
        {madeHiddenSystem, statusDeleted, 0, true, {}},
        {held, statusDelayed, 0, false, {"P", ""}},
        {removed, statusFailed, ERROR_FILE_NOT_FOUND, true, {}},
        {nowEmptyFolder, statusDeleted, 0, true, {}},
        {nowFullFolder, statusDelayed, 0, false, {"P", ""}},
        {createdAfter, statusDeleted, 0, true, {}},
    };
    // Numbers the paths case0, case1 and so on, so that a file left held or registered by one case
    // cannot affect the next.
    int n = 0;
    for (const Case& c : cases)
    {
        ts::ClearPendingValues();
        std::string path = m_temp / ("case" + std::to_string(n++));
        // With createdAfter the path is still missing when the entry is built. File adds the
        // temporary folder itself, so substr cuts off that folder and the separator and passes on
        // only a name such as case3.
        if (c.change != createdAfter)
            File(path.substr(m_temp.Path().size() + 1));
        CFileEntry entry(path.c_str(), "");
        ASSERT_FALSE(entry.m_bFolder);
        // Declared outside the switch so that the file stays in use until Execute has run.
        std::unique_ptr<ts::HeldFile> holder;
        switch (c.change)
        {
        case madeReadOnly:
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
            break;
        case madeHiddenSystem:
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            break;
        case held:
            holder.reset(new ts::HeldFile(path));
            ASSERT_TRUE(holder->IsHeld());
            break;
        case removed:
            DeleteFileA(path.c_str());
            break;
        case nowEmptyFolder:
        case nowFullFolder:
            // A folder cannot be created while a file has the same name, so the file goes first.
            // The entry still has m_bFolder FALSE from its construction.
            DeleteFileA(path.c_str());
            ts::MakeFolder(path);
            if (c.change == nowFullFolder)
                ts::WriteFile(path + "\\f.txt", "f");
            break;
        case createdAfter:
            ts::WriteFile(path, "late");
            break;
        }
        SCOPED_TRACE(path);
        EXPECT_EQ(entry.Execute(FALSE), c.nStatus);
        EXPECT_EQ(entry.m_dwLastError, c.dwError);
        EXPECT_EQ(!ts::Exists(path), c.bGone);
        // The table cannot know the path, which is formed inside the loop, so a copy gets its
        // first string filled in here. An empty list stays empty and means that no pair is
        // expected.
        std::vector<std::string> pending = c.pending;
        if (!pending.empty())
            pending[0] = Nt(path);
        EXPECT_EQ(ts::ReadPendingPairs(), pending);
        if (holder)
            holder->Release();
    }
}

// One pair is registered, for the folder itself; the file inside gets none of its own.
TEST_F(FileEntryTest, NonEmptyFolderDeleteIsRegistered)
{
    std::string folder = Folder("dir");
    File("dir\\f.txt");
    CFileEntry entry(folder.c_str(), "");
    EXPECT_EQ(entry.Execute(FALSE), statusDelayed);
    EXPECT_EQ(ts::ReadPendingPairs(), (std::vector<std::string>{Nt(folder), ""}));
}

// As root, Wine never refuses a registration: the refusal comes through the seam.
TEST_F(FileEntryTest, RefusedRegistrationKeepsTheFirstErrorAndTheAttributes)
{
    // The attributes are compared as a whole, so putting back only some of these four bits would
    // fail the test.
    const DWORD kAll = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    std::string held = File("held.txt"), source = File("new.txt", "new");
    ASSERT_TRUE(SetFileAttributesA(held.c_str(), kAll));
    ts::HeldFile holder(held);
    ASSERT_TRUE(holder.IsHeld());
    // The held file makes the delete fail with a sharing violation, and this override then refuses
    // the registration with access denied. The entry must report the first error, which names the
    // real obstacle.
    ts::SystemCallOverride moveFileEx(&CSystemCalls::pfnMoveFileEx, RefuseToSchedule);
    CFileEntry remove(held.c_str(), "");
    EXPECT_EQ(remove.Execute(FALSE), statusFailed);
    EXPECT_EQ(remove.m_dwLastError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(remove.GetOverlayIndex(), 2);
    EXPECT_EQ(GetFileAttributesA(held.c_str()), kAll) << "what the delete cleared is put back";

    CFileEntry replace(source.c_str(), held.c_str());
    EXPECT_EQ(replace.Execute(FALSE), statusFailed);
    EXPECT_EQ(replace.m_dwLastError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(GetFileAttributesA(held.c_str()), kAll) << "what the replace cleared is put back";
    holder.Release();
    EXPECT_EQ(ts::ReadFile(held), "data");
    // Without the read-only bit the file can be deleted in the ordinary way again.
    SetFileAttributesA(held.c_str(), FILE_ATTRIBUTE_NORMAL);
}

namespace
{
struct MoveCall
{
    std::string source, target;
    DWORD dwFlags;
    // The strings are compared with their letter case, which this test depends on: a call for
    // readme.txt must not pass as one for README.txt.
    bool operator==(const MoveCall& other) const
    {
        return source == other.source && target == other.target && dwFlags == other.dwFlags;
    }
};
// The replacement is a plain function with no room for a context, so the calls are gathered here.
// The test empties the list before each case.
std::vector<MoveCall> g_moveCalls;

// Notes the call and then passes it on, so the disk really changes. A null target is stored as an
// empty string, because a std::string must not be built from a null pointer.
BOOL WINAPI RecordMove(LPCSTR pszSource, LPCSTR pszTarget, DWORD dwFlags)
{
    g_moveCalls.push_back({pszSource, pszTarget ? pszTarget : "", dwFlags});
    return MoveFileExA(pszSource, pszTarget, dwFlags);
}

// Lets GoogleTest print readable calls when two lists differ.
std::ostream& operator<<(std::ostream& os, const MoveCall& call)
{
    return os << call.source << " -> " << call.target << " flags " << call.dwFlags;
}
} // namespace

// Wine answers a rename that changes only the letter case with success and keeps the old case on disk, so the
// request is seen on its way to the system.
TEST_F(FileEntryTest, ANewLetterCaseOfTheNameIsARenameThatReachesTheSystem)
{
    std::string file = File("readme.txt"), folder = Folder("docs"), empty = Folder("empty");
    File("docs\\in.txt", "in");
    ts::SystemCallOverride moveFileEx(&CSystemCalls::pfnMoveFileEx, RecordMove);
    // The target names the object that is already there, yet it must be neither a replace nor the
    // refusal that an identical path gets. Files become renames and folders moves. Later cases can
    // still use the old spelling, since names are found regardless of case.
    struct Case
    {
        std::string source, target;
        int nAction;
    } cases[] = {
        {file, m_temp / "README.txt", actionRename},
        {file, m_temp / ".\\ReadMe.TXT", actionRename},
        {folder, m_temp / "DOCS", actionMove},
        {empty, m_temp / "Empty", actionMove},
    };
    for (const Case& c : cases)
    {
        g_moveCalls.clear();
        CFileEntry entry(c.source.c_str(), c.target.c_str());
        EXPECT_EQ(entry.m_nAction, c.nAction) << c.target;
        EXPECT_EQ(entry.Execute(FALSE), statusMoved) << c.target;
        // Exactly one call is allowed, with both paths passed on as given, including the ".\\" in
        // one target. Flags of 0 mean no overwriting and no delay to the restart.
        EXPECT_EQ(g_moveCalls, (std::vector<MoveCall>{{c.source, c.target, 0}}));
        EXPECT_TRUE(ts::Exists(c.target)) << c.target;
    }
    EXPECT_EQ(ts::ReadFile(m_temp / "docs\\in.txt"), "in");
    EXPECT_TRUE(ts::ReadPendingPairs().empty());
}

// A folder in the target's place is not treated like a file in use: the entry fails for good
// instead of waiting for the restart.
TEST_F(FileEntryTest, ReplaceOntoAFolderFailsAndRegistersNothing)
{
    std::string src = File("app.dll");
    std::string folder = Folder("target");
    CFileEntry entry(src.c_str(), folder.c_str());
    ASSERT_EQ(entry.m_nAction, actionReplace);
    EXPECT_EQ(entry.Execute(FALSE), statusFailed);
    EXPECT_EQ(entry.m_dwLastError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(ts::ReadPendingPairs().empty());
    EXPECT_TRUE(ts::Exists(src));
}

// The same entry is run twice. The first run declines without an error and leaves the target as it
// was; the second, with downgrades allowed, must start afresh from that status and replace the
// file.
TEST_F(FileEntryTest, ReplaceKeepsTheNewerVersionUnlessDowngradeIsAllowed)
{
    CopyFileA(ts::HelperPath("ver_1_0_0_0.dll").c_str(), (m_temp / "old.dll").c_str(), FALSE);
    CopyFileA(ts::HelperPath("ver_2_0_0_0.dll").c_str(), (m_temp / "new.dll").c_str(), FALSE);
    std::string before = ts::ReadFile(m_temp / "new.dll");
    CFileEntry entry((m_temp / "old.dll").c_str(), (m_temp / "new.dll").c_str());
    EXPECT_EQ(entry.Execute(FALSE), statusNoDowngrade);
    EXPECT_EQ(entry.m_dwLastError, 0u);
    EXPECT_EQ(ts::ReadFile(m_temp / "new.dll"), before);
    EXPECT_EQ(entry.Execute(TRUE), statusReplaced);
    EXPECT_EQ(ts::ReadFile(m_temp / "new.dll"), ts::ReadFile(m_temp / "old.dll"));
}

TEST_F(FileEntryTest, PicturesAndOverlaysFollowTheStatus)
{
    std::string file = File("f.txt");
    std::string folder = Folder("d");
    CFileEntry fileEntry(file.c_str(), "");
    CFileEntry folderEntry(folder.c_str(), "");
    // The image is 0 for a file and 2 for a folder, plus 1 once deleted. The overlay is 0 for
    // none, 1 for done, 2 for failed, 3 for a declined downgrade and 4 for delayed.
    struct Case
    {
        EntryStatus nStatus;
        int nFileImage, nFolderImage, nOverlay;
    } cases[] = {
        {statusNone, 0, 2, 0},     {statusFailed, 0, 2, 2},  {statusNoDowngrade, 0, 2, 3}, {statusReplaced, 0, 2, 1},
        {statusMoved, 0, 2, 1},    {statusDeleted, 1, 3, 1}, {statusDelayed, 0, 2, 4},
    };
    for (const Case& c : cases)
    {
        fileEntry.m_nStatus = folderEntry.m_nStatus = c.nStatus;
        EXPECT_EQ(fileEntry.GetImageIndex(), c.nFileImage) << c.nStatus;
        EXPECT_EQ(folderEntry.GetImageIndex(), c.nFolderImage) << c.nStatus;
        EXPECT_EQ(fileEntry.GetOverlayIndex(), c.nOverlay) << c.nStatus;
        // The range works only while the replaced, moved and deleted statuses stay next to each
        // other in the enum. A delayed entry does not count as done.
        EXPECT_EQ(fileEntry.IsDone(), c.nStatus >= statusReplaced && c.nStatus <= statusDeleted);
    }
}

TEST_F(FileEntryTest, DuplicateTest)
{
    // The target passed in is ignored when the entry is a delete, so one source cannot be listed
    // for deletion twice. Other actions need both paths to match; letter case does not matter in
    // either.
    CFileEntry remove("C:\\a.txt", "");
    EXPECT_TRUE(remove.IsSameOperation("C:\\a.txt", "C:\\b.txt"));
    EXPECT_TRUE(remove.IsSameOperation("c:\\A.TXT", nullptr));
    EXPECT_FALSE(remove.IsSameOperation("C:\\b.txt", ""));

    CFileEntry rename("C:\\A.TXT", "C:\\b.txt");
    EXPECT_TRUE(rename.IsSameOperation("c:\\a.txt", "C:\\B.txt"));
    EXPECT_FALSE(rename.IsSameOperation("c:\\a.txt", "C:\\c.txt"));
    EXPECT_FALSE(rename.IsSameOperation("c:\\a.txt", ""));
}

TEST_F(FileEntryTest, TextsForTipAndLog)
{
    std::string src = File("src.dll");
    std::string dst = File("protected.dll");
    {
        // The override must be in place before the entry is built, because the flag is checked
        // right after construction.
        ts::SystemCallOverride isProtected(&CSystemCalls::pfnSfcIsFileProtected, ProtectTargets);
        CFileEntry replace(src.c_str(), dst.c_str());
        EXPECT_TRUE(replace.m_bProtected);
        EXPECT_EQ(replace.GetDescription(),
                  Ansi(u8"替换：\n") + dst + Ansi(u8"\n用：\n") + src + Ansi(u8"\n状态： 没有处理\n[受保护的文件]"));
        // The log text names only the path that is affected, here the target, and leaves out the
        // source and the protection mark. For a delete, the path is the source.
        EXPECT_EQ(replace.GetLogText(), dst + Ansi(u8"\n状态： 没有处理\n\n"));
    }

    CFileEntry remove(src.c_str(), "");
    EXPECT_FALSE(remove.m_bProtected);
    remove.Execute(FALSE);
    EXPECT_EQ(remove.GetDescription(), Ansi(u8"删除 ") + src + Ansi(u8"\n状态： 成功删除"));
    EXPECT_EQ(remove.GetLogText(), src + Ansi(u8"\n状态： 成功删除\n\n"));

    // These files need not exist: the same parent folder in both paths is enough for a rename, a
    // different one for a move.
    CFileEntry rename("C:\\x\\a.txt", "C:\\x\\b.txt");
    EXPECT_EQ(rename.GetDescription(), Ansi(u8"重命名:\nC:\\x\\a.txt\nto:\nC:\\x\\b.txt\n状态： 没有处理"));
    CFileEntry move("C:\\x\\a.txt", "C:\\y\\a.txt");
    EXPECT_EQ(move.GetDescription(), Ansi(u8"移动：\nC:\\x\\a.txt\n到：\nC:\\y\\a.txt\n状态： 没有处理"));
    EXPECT_EQ(move.GetLogPath(), "C:\\y\\a.txt");

    // After a failure the status text is the system's message for the last error instead of a
    // fixed phrase.
    move.Execute(FALSE);
    EXPECT_EQ(move.GetStatusText(), GetSystemErrorText(ERROR_FILE_NOT_FOUND));
}

namespace
{
int g_nDeleted = 0;

// Counts destructions through the virtual destructor, since the array holds its entries as
// pointers to the base class.
class CountedEntry : public CFileEntry
{
public:
    using CFileEntry::CFileEntry;
    ~CountedEntry() override { ++g_nDeleted; }
};
} // namespace

TEST_F(FileEntryTest, TheArrayOwnsItsEntries)
{
    g_nDeleted = 0;
    {
        CEntryArray entries;
        ASSERT_TRUE(AppendNewEntry(entries, "C:\\a.txt", nullptr));
        EXPECT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]->m_nAction, actionDelete);
        // Only these two entries are counted; the one from AppendNewEntry is a plain CFileEntry.
        // Erasing index 1 destroys b.txt and gives 1, and the end of the scope destroys c.txt and
        // gives 2.
        entries.push_back(std::make_unique<CountedEntry>("C:\\b.txt", ""));
        entries.push_back(std::make_unique<CountedEntry>("C:\\c.txt", ""));
        entries.erase(entries.begin() + 1);
        EXPECT_EQ(g_nDeleted, 1);
    }
    EXPECT_EQ(g_nDeleted, 2);
}

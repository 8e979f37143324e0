/*
 * Pins down the rules for path strings: comparing folders, extensions and whole paths, building
 * target and copy names, and spotting device names, stream parts and refused characters. Most
 * cases are tables run through one loop, with the inputs printed on failure. The builders return
 * an empty string when the result would be too long for the system, so the length tests work
 * around GetMaxPathLength(). Only the short-name test creates a file; the rest work on made-up
 * paths.
 */
#include "engine/PathRules.h"
#include "framework/LongPath.h"
#include "framework/Strings.h"
#include "resource.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using ts::Ansi;

TEST(PathRules, SameFolderAndExtension)
{
    struct Case
    {
        const char* a;
        const char* b;
        // The whole parent folder is compared, ignoring case: C:\a and C:\a\b differ, and a root
        // counts as the folder of a file directly in it.
        BOOL bSameFolder;
        // Case is ignored here too. Two names without an extension count as the same, but a name
        // without one does not match .txt.
        BOOL bSameExtension;
    } cases[] = {
        {"C:\\a\\x.txt", "c:\\A\\y.dat", TRUE, FALSE},
        {"C:\\a\\x.txt", "C:\\a\\b\\x.txt", FALSE, TRUE},
        {"C:\\a.TXT", "D:\\b.txt", FALSE, TRUE},
        {"C:\\x\\a", "C:\\x\\b", TRUE, TRUE},
        {"C:\\x\\a.txt", "C:\\x\\b", TRUE, FALSE},
        {"C:\\", "C:\\f.txt", TRUE, FALSE},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsSameFolder(c.a, c.b), c.bSameFolder) << c.a << " " << c.b;
        EXPECT_EQ(HasSameExtension(c.a, c.b), c.bSameExtension) << c.a << " " << c.b;
    }
}

TEST(PathRules, PathComparisonTakesDoubleByteCharactersAsUnits)
{
    // 0x5C is a trail byte of some GBK characters; a byte-wise lower-casing would still match, a
    // different trail byte must not.
    std::string a = Ansi(u8"C:\\表\\a.txt");
    std::string b = Ansi(u8"c:\\表\\A.TXT");
    std::string c = Ansi(u8"C:\\衰\\a.txt");
    EXPECT_TRUE(IsSamePath(a.c_str(), b.c_str()));
    EXPECT_FALSE(IsSamePath(a.c_str(), c.c_str()));
}

TEST(PathRules, PathBuilders)
{
    struct Case
    {
        const char* source;
        const char* chosen;
        // A chosen path without an extension is taken as a folder and gets the source's file name;
        // D:\lib.old has one and stays the target itself. An empty choice leaves the bare source
        // name.
        const char* target;
        // A relative choice starts from the source's folder, not the current one: ..\g.txt beside
        // C:\a\f.txt gives C:\g.txt. Full paths come back unchanged, and empty stays empty.
        const char* resolved;
    } cases[] = {
        {"C:\\src\\f.dll", "D:\\dest", "D:\\dest\\f.dll", "D:\\dest"},
        {"C:\\src\\f.dll", "D:\\dest\\g.dll", "D:\\dest\\g.dll", "D:\\dest\\g.dll"},
        {"C:\\src\\f.dll", "D:\\lib.old", "D:\\lib.old", "D:\\lib.old"},
        {"C:\\src\\f.dll", "D:\\", "D:\\f.dll", "D:\\"},
        {"C:\\a\\f.txt", "g.txt", "g.txt", "C:\\a\\g.txt"},
        {"C:\\a\\f.txt", "..\\g.txt", "..\\g.txt", "C:\\g.txt"},
        {"C:\\a\\f.txt", "", "f.txt", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MakeTargetPath(c.source, c.chosen), c.target) << c.source << " " << c.chosen;
        EXPECT_EQ(ResolveRelativePath(c.source, c.chosen), c.resolved) << c.source << " " << c.chosen;
    }
    EXPECT_EQ(MakeCopyName("C:\\a\\f.txt"), Ansi(u8"C:\\a\\复制 f.txt"));
}

TEST(PathRules, PathBuildersGoPastMaxPathAndGiveEmptyRatherThanPathsTheSystemCannotTake)
{
    std::string deep = "C:\\" + std::string(300, 'd');
    EXPECT_EQ(MakeTargetPath("C:\\src\\name.dll", deep.c_str()), deep + "\\name.dll");
    EXPECT_EQ(ResolveRelativePath((deep + "\\f.txt").c_str(), "g.txt"), deep + "\\g.txt");
    // The 300-character folder drops out again, so a short result must come back even though the
    // joined path was long.
    EXPECT_EQ(ResolveRelativePath((deep + "\\f.txt").c_str(), "..\\g.txt"), "C:\\g.txt");
    EXPECT_EQ(MakeCopyName((deep + "\\f.txt").c_str()), deep + "\\" + Ansi(u8"复制 f.txt"));
    EXPECT_TRUE(IsSameFolder((deep + "\\a").c_str(), (deep + "\\b").c_str()));
    // The folders differ only in their 304th character, so a comparison cut off at MAX_PATH would
    // call them the same.
    EXPECT_FALSE(IsSameFolder((deep + "\\a").c_str(), (deep + "x\\a").c_str()));

    // Lengths without the terminating zero: one less than the limit fits, the limit does not.
    const size_t nLimit = GetMaxPathLength();
    for (size_t nLength : {nLimit - 3, nLimit - 2, nLimit - 1, nLimit})
    {
        // The drive and backslash take 3 characters, so the folder is exactly nLength long.
        std::string folder = "C:\\" + std::string(nLength - 3, 'd');
        std::string file = folder + "\\f.txt";
        // Appending \name.dll adds 9 characters, which takes even the shortest folder, nLimit - 3,
        // past the limit.
        EXPECT_TRUE(MakeTargetPath("C:\\src\\name.dll", folder.c_str()).empty()) << nLength;
        std::string same = MakeTargetPath("C:\\src\\name.dll", (folder + ".x").c_str());
        // The suffix .x adds 2 characters: nLimit - 3 becomes nLimit - 1 and fits, while nLimit -
        // 2 becomes nLimit and must give an empty string.
        EXPECT_EQ(same.empty(), nLength + 2 >= nLimit) << nLength;
        std::string resolved = ResolveRelativePath(file.c_str(), "g.txt");
        // Either outcome is accepted here, as long as no path at or past the limit is handed out.
        EXPECT_TRUE(resolved.empty() || resolved.size() < nLimit) << nLength;
        EXPECT_TRUE(MakeCopyName(file.c_str()).empty()) << nLength;
    }
}

TEST(PathRules, CopyNameIsAFullPathOrNothing)
{
    std::string folder = "C:\\" + std::string(240, 'd');
    EXPECT_EQ(MakeCopyName((folder + "\\f.txt").c_str()), folder + Ansi(u8"\\复制 f.txt"));
    // Past MAX_PATH the proposal is made as any other; one that the file calls cannot take is none.
    std::string past = "C:\\" + std::string(247, 'd') + "\\f.txt";
    // The source has 256 characters and is below MAX_PATH; the prefix, 5 bytes in GBK, takes the
    // proposal to 261.
    EXPECT_EQ(MakeCopyName(past.c_str()), "C:\\" + std::string(247, 'd') + Ansi(u8"\\复制 f.txt"));
    std::string tight = "C:\\" + std::string(GetMaxPathLength() - 10, 'd') + "\\f.txt";
    // The source is 3 + (limit - 10) + 6, one less than the limit. It is valid itself, so the
    // empty result below comes from the added prefix alone.
    ASSERT_LT(tight.size(), GetMaxPathLength());
    EXPECT_TRUE(MakeCopyName(tight.c_str()).empty());
    EXPECT_TRUE(MakeCopyName("f.txt").empty()) << "a bare name would land in the current folder";
    EXPECT_TRUE(MakeCopyName("").empty());
}

TEST(PathRules, DeviceNamesWhateverTheirFolderAndExtension)
{
    // The last name decides, without regard to case, up to its first dot: com9.a.b is COM9. Blanks
    // before the extension and a closing colon or backslash do not hide the device.
    for (const char* psz : {"NUL", "nul", "C:\\x\\nul.txt", "con", "PRN.log", "aux", "C:\\x\\AUX .txt", "COM1", "com9.a.b",
                            "LPT1", "C:\\x\\lpt9", "nul:", "C:\\x\\nul\\", "C:/x/con", "CLOCK$", "C:\\x\\clock$.txt",
                            "conin$", "CONOUT$", "C:\\x\\ConOut$ .log"})
        EXPECT_TRUE(IsDeviceName(psz)) << psz;
    // Near misses: the digit must be a single 1 to 9, the dollar sign belongs to the name, and a
    // device name used as a folder does not count.
    for (const char* psz : {"", "C:\\x\\null.txt", "COM0", "COM10", "LPT", "C:\\nul\\x.txt", "xnul", "C:\\x\\connect.txt",
                            "C:\\x\\com1x.txt", "C:\\", "CLOCK", "CONIN", "C:\\x\\conout$x", "COM1$", "C:\\clock$\\x.txt"})
        EXPECT_FALSE(IsDeviceName(psz)) << psz;
}

// A control character is in no file name, and kNameEscape among them would stand for another name; "?" and "*" are
// what the system put for characters the code page lacks. Either refuses a path from outside, whatever follows.
TEST(PathRules, PathsFromOutsideAreRefusedForControlCharactersAndQuestionMarks)
{
    const struct
    {
        std::string path;
        UINT nRefusal;
    } cases[] = {
        {"C:\\x\\a.txt", 0},
        {"", 0},
        {"\\\\?\\C:\\x\\a.txt", 0},
        {"C:\\x\\\xE4\xB8\xAD.txt", 0},
        {"C:\\x\\" + std::string(1, kNameEscape) + "00E4.txt", IDS_INVALID_PATH},
        {"C:\\x\\a\x1F.txt", IDS_INVALID_PATH},
        {"C:\\x\\a\t.txt", IDS_INVALID_PATH},
        {"C:\\x\\?.txt", IDS_NAME_NOT_SPELLED},
        {"C:\\x\\*.txt", IDS_NAME_NOT_SPELLED},
        {"\\\\?\\C:\\x\\?.txt", IDS_NAME_NOT_SPELLED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPathRefusal(c.path.c_str()), c.nRefusal) << ::testing::PrintToString(c.path);
}

TEST(PathRules, StreamPartsAreColonsAfterTheDrive)
{
    // In x:y:z the first colon belongs to the drive and the second counts. A colon in a folder
    // name counts as well, not just one in the last name.
    for (const char* psz : {"b.txt:s", "C:\\x\\a.txt::$DATA", "C:\\x\\a.txt:s:$DATA", "\\\\?\\C:\\x\\a.txt:s", "x:y:z",
                            "\\\\server\\share\\a.txt:s", "C:\\dir:s\\a.txt"})
        EXPECT_TRUE(HasStreamPart(psz)) << psz;
    for (const char* psz : {"", "C:", "C:\\", "C:\\x\\a.txt", "c:a.txt", "\\\\?\\C:\\x\\a.txt", "\\\\.\\C:\\x",
                            "\\\\server\\share\\a.txt", "a.txt"})
        EXPECT_FALSE(HasStreamPart(psz)) << psz;
}

TEST(PathRules, ACaseOnlyRenameKeepsThePathAndChangesTheLastName)
{
    struct Case
    {
        const char* pszSource;
        const char* pszTarget;
        // TRUE needs the same path apart from case, once dots and a closing backslash are
        // resolved, and a last name spelled differently. A change of case in a folder alone, as
        // from C:\x to C:\X, is not enough.
        BOOL bCaseOnly;
    } cases[] = {
        {"C:\\x\\readme.txt", "C:\\x\\README.txt", TRUE},
        {"C:\\x\\readme.txt", "c:\\X\\.\\Readme.TXT", TRUE},
        {"C:\\x\\docs", "C:\\x\\DOCS\\", TRUE},
        {"C:\\x\\readme.txt", "C:\\x\\readme.txt", FALSE},
        {"C:\\x\\readme.txt", "C:\\X\\readme.txt", FALSE},
        {"C:\\x\\readme.txt", "C:\\x\\sub\\..\\readme.txt", FALSE},
        {"C:\\x\\readme.txt", "C:\\x\\other.txt", FALSE},
        {"C:\\x\\readme.txt", "C:\\y\\README.txt", FALSE},
        {"C:\\x\\readme.txt", "", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCaseOnlyRename(c.pszSource, c.pszTarget), c.bCaseOnly) << c.pszSource << " / " << c.pszTarget;
}

TEST(PathRules, ExpandToLongPathTurnsShortNamesLong)
{
    ts::TempFolder temp;
    std::string longPath = temp / "Long File Name.txt";
    // The file has to exist, since the system looks up short names on disk; its blanks and length
    // make it no 8.3 name.
    ts::WriteFile(longPath, "x");
    char szShort[MAX_PATH];
    ASSERT_NE(GetShortPathNameA(longPath.c_str(), szShort, MAX_PATH), 0u);
    std::string path = szShort;
    // If the volume gave no short name, both paths would be equal and the expansion below would
    // prove nothing.
    ASSERT_NE(path, longPath);
    EXPECT_TRUE(ExpandToLongPath(path));
    EXPECT_TRUE(IsSamePath(path.c_str(), longPath.c_str())) << path;

    std::string empty;
    // An empty path fails and must be left as it was.
    EXPECT_FALSE(ExpandToLongPath(empty));
    EXPECT_EQ(empty, "");
}

/*
 * Checks path comparison, path building, name classification, volume identity and message display,
 * mostly through tables that keep the expected answer beside the input. Tests that touch the disk
 * work in their own TempFolder, while the others pass plain text and need no such files to exist.
 * Non-ASCII names go through Ansi before they reach the functions that take char strings, so their
 * bytes and lengths depend on the code page of the process. The message tests need a second
 * thread, since the box blocks the thread that shows it.
 */
#include "engine/Platform.h"
#include "framework/App.h"
#include "framework/LongPath.h"
#include "framework/Strings.h"
#include "resource.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestThread.h"

#include <gtest/gtest.h>

using ts::Ansi;

TEST(Platform, ExistenceTestsTellFilesFromFolders)
{
    ts::TempFolder temp;
    ts::WriteFile(temp / "f.txt", "x");
    EXPECT_TRUE(IsExistingFile((temp / "f.txt").c_str()));
    EXPECT_FALSE(IsExistingFolder((temp / "f.txt").c_str()));
    EXPECT_TRUE(IsExistingFolder(temp.Path().c_str()));
    EXPECT_FALSE(IsExistingFile(temp.Path().c_str()));
    // An empty or absent path must answer no to both questions, so neither function can be written
    // as the negation of the other.
    for (const char* psz : {"", "C:\\no\\such\\thing.txt"})
    {
        EXPECT_FALSE(IsExistingFile(psz)) << psz;
        EXPECT_FALSE(IsExistingFolder(psz)) << psz;
    }
}

TEST(Platform, DefaultPrefixIsOfTheNtLine)
{
    EXPECT_TRUE(IsWindowsNT());
}

TEST(Platform, SystemErrorTextIsOneLineOrEmpty)
{
    std::string text = GetSystemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Windows sets bit 29 (0x20000000) aside for application-defined codes, so the system has no
    // text for this one and the result must be empty, not a placeholder.
    EXPECT_EQ(GetSystemErrorText(0x2000FFFF), "");
}

TEST(Platform, SameFolderAndExtension)
{
    struct Case
    {
        const char* a;
        const char* b;
        BOOL bSameFolder;
        BOOL bSameExtension;
    } cases[] = {
        {"C:\\a\\x.txt", "c:\\A\\y.dat", TRUE, FALSE},
        {"C:\\a\\x.txt", "C:\\a\\b\\x.txt", FALSE, TRUE},
        {"C:\\a.TXT", "D:\\b.txt", FALSE, TRUE},
        {"C:\\x\\a", "C:\\x\\b", TRUE, TRUE},
        {"C:\\x\\a.txt", "C:\\x\\b", TRUE, FALSE},
        {"C:\\", "C:\\f.txt", TRUE, FALSE},
    };
    // Two names without an extension count as having the same one, and letter case is ignored in
    // both tests. The root "C:\" and "C:\f.txt" share a folder because the folder part of both is
    // the root itself.
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsSameFolder(c.a, c.b), c.bSameFolder) << c.a << " " << c.b;
        EXPECT_EQ(HasSameExtension(c.a, c.b), c.bSameExtension) << c.a << " " << c.b;
    }
}

TEST(Platform, PathComparisonTakesDoubleByteCharactersAsUnits)
{
    // 0x5C is a trail byte of some GBK characters; a byte-wise lower-casing would still match, a
    // different trail byte must not.
    std::string a = Ansi(u8"C:\\表\\a.txt");
    std::string b = Ansi(u8"c:\\表\\A.TXT");
    std::string c = Ansi(u8"C:\\衰\\a.txt");
    // The first pair differs only in the case of ASCII letters, the second only in the double-byte
    // character, so the two results separate case folding from character identity.
    EXPECT_TRUE(IsSamePath(a.c_str(), b.c_str()));
    EXPECT_FALSE(IsSamePath(a.c_str(), c.c_str()));
}

TEST(Platform, FoldedKeysAreEqualExactlyWhenTheComparisonFindsEqual)
{
    const std::vector<std::string> strings = {
        "C:\\a.txt", "c:\\A.TXT", "C:\\b.txt", "", "a", "A", "ab",
        Ansi(u8"C:\\表\\a.txt"), Ansi(u8"c:\\表\\A.TXT"), Ansi(u8"C:\\衰\\a.txt"), Ansi(u8"C:\\表"),
        // A lead byte with a letter as its trail byte, against the same bytes read as two characters.
        "\x81\x61", "\x81\x41", "x\x81",  "X\x81", Ansi(u8"表"), Ansi(u8"表") + "a", Ansi(u8"表") + "A"};
    // Every string meets every other and itself, in both orders. The expected value comes from
    // CompareNoCaseMultiByte, not from a table, so the rule holds under whatever code page the
    // test runs: code that looks names up by folded key must agree with code that compares them
    // directly.
    for (const std::string& a : strings)
    {
        for (const std::string& b : strings)
        {
            bool bEqual = CompareNoCaseMultiByte(a.c_str(), b.c_str()) == 0;
            EXPECT_EQ(FoldCaseMultiByte(a.c_str()) == FoldCaseMultiByte(b.c_str()), bEqual) << a << " / " << b;
        }
    }
}

TEST(Platform, PathBuilders)
{
    struct Case
    {
        const char* source;
        const char* chosen;
        const char* target;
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
    // A chosen path whose last name has an extension is the target itself, even "D:\lib.old"; one
    // without is a folder that receives the source's file name, with no second backslash after
    // "D:\". ResolveRelativePath instead starts from the source's folder: "..\g.txt" beside
    // "C:\a\f.txt" becomes "C:\g.txt". An empty choice yields the bare source name from the first
    // and stays empty in the second.
    for (const Case& c : cases)
    {
        EXPECT_EQ(MakeTargetPath(c.source, c.chosen), c.target) << c.source << " " << c.chosen;
        EXPECT_EQ(ResolveRelativePath(c.source, c.chosen), c.resolved) << c.source << " " << c.chosen;
    }
    EXPECT_EQ(MakeCopyName("C:\\a\\f.txt"), Ansi(u8"C:\\a\\复制 f.txt"));
}

TEST(Platform, PathBuildersGoPastMaxPathAndGiveEmptyRatherThanPathsTheSystemCannotTake)
{
    // The folder is 3 + 300 = 303 characters, already past MAX_PATH (260) before a file name is
    // added.
    std::string deep = "C:\\" + std::string(300, 'd');
    EXPECT_EQ(MakeTargetPath("C:\\src\\name.dll", deep.c_str()), deep + "\\name.dll");
    EXPECT_EQ(ResolveRelativePath((deep + "\\f.txt").c_str(), "g.txt"), deep + "\\g.txt");
    // Only the result has to be short: ".." drops the 300-character folder, so a long intermediate
    // path must not be cut or refused.
    EXPECT_EQ(ResolveRelativePath((deep + "\\f.txt").c_str(), "..\\g.txt"), "C:\\g.txt");
    EXPECT_EQ(MakeCopyName((deep + "\\f.txt").c_str()), deep + "\\" + Ansi(u8"复制 f.txt"));
    EXPECT_TRUE(IsSameFolder((deep + "\\a").c_str(), (deep + "\\b").c_str()));
    EXPECT_FALSE(IsSameFolder((deep + "\\a").c_str(), (deep + "x\\a").c_str()));

    // Lengths without the terminating zero: one less than the limit fits, the limit does not.
    const size_t nLimit = GetMaxPathLength();
    // The folder is exactly nLength characters long. Adding "\name.dll" needs 9 more, which passes
    // the limit even from nLimit - 3, so the target is empty in all four rounds.
    for (size_t nLength : {nLimit - 3, nLimit - 2, nLimit - 1, nLimit})
    {
        std::string folder = "C:\\" + std::string(nLength - 3, 'd');
        std::string file = folder + "\\f.txt";
        EXPECT_TRUE(MakeTargetPath("C:\\src\\name.dll", folder.c_str()).empty()) << nLength;
        std::string same = MakeTargetPath("C:\\src\\name.dll", (folder + ".x").c_str());
        // ".x" makes the chosen path a complete target of nLength + 2 characters. From nLimit - 3
        // that is nLimit - 1 and fits; from nLimit - 2 it is nLimit and must be refused.
        EXPECT_EQ(same.empty(), nLength + 2 >= nLimit) << nLength;
        std::string resolved = ResolveRelativePath(file.c_str(), "g.txt");
        // The source itself is over the limit here, so either answer is accepted, but a path of
        // nLimit characters or more must never come back.
        EXPECT_TRUE(resolved.empty() || resolved.size() < nLimit) << nLength;
        EXPECT_TRUE(MakeCopyName(file.c_str()).empty()) << nLength;
    }
}

TEST(Platform, CopyNameIsAFullPathOrNothing)
{
    std::string folder = "C:\\" + std::string(240, 'd');
    EXPECT_EQ(MakeCopyName((folder + "\\f.txt").c_str()), folder + Ansi(u8"\\复制 f.txt"));
    // Past MAX_PATH the proposal is made as any other; one that the file calls cannot take is none.
    std::string past = "C:\\" + std::string(247, 'd') + "\\f.txt";
    // The source has 3 + 247 + 6 = 256 characters. The prefix adds 5 bytes in code page 936 or 7
    // in UTF-8, so the result crosses 260 only through the added prefix.
    EXPECT_EQ(MakeCopyName(past.c_str()), "C:\\" + std::string(247, 'd') + Ansi(u8"\\复制 f.txt"));
    // This gives 3 + (limit - 10) + 6 = limit - 1 characters: the source just fits, and the prefix
    // pushes the copy's name over.
    std::string tight = "C:\\" + std::string(GetMaxPathLength() - 10, 'd') + "\\f.txt";
    ASSERT_LT(tight.size(), GetMaxPathLength());
    EXPECT_TRUE(MakeCopyName(tight.c_str()).empty());
    EXPECT_TRUE(MakeCopyName("f.txt").empty()) << "a bare name would land in the current folder";
    EXPECT_TRUE(MakeCopyName("").empty());
}

TEST(Platform, DeviceNamesWhateverTheirFolderAndExtension)
{
    // Only the last name counts, up to its first dot, with trailing spaces, a colon or a closing
    // backslash ignored: "com9.a.b" is COM9 and "AUX .txt" is AUX.
    for (const char* psz : {"NUL", "nul", "C:\\x\\nul.txt", "con", "PRN.log", "aux", "C:\\x\\AUX .txt", "COM1", "com9.a.b",
                            "LPT1", "C:\\x\\lpt9", "nul:", "C:\\x\\nul\\", "C:/x/con", "CLOCK$", "C:\\x\\clock$.txt",
                            "conin$", "CONOUT$", "C:\\x\\ConOut$ .log"})
        EXPECT_TRUE(IsDeviceName(psz)) << psz;
    // Near misses: port numbers are the single digits 1 to 9, a device name used as a parent
    // folder does not count, and the "$" belongs to CLOCK$, CONIN$ and CONOUT$ but not to COM1.
    for (const char* psz : {"", "C:\\x\\null.txt", "COM0", "COM10", "LPT", "C:\\nul\\x.txt", "xnul", "C:\\x\\connect.txt",
                            "C:\\x\\com1x.txt", "C:\\", "CLOCK", "CONIN", "C:\\x\\conout$x", "COM1$", "C:\\clock$\\x.txt"})
        EXPECT_FALSE(IsDeviceName(psz)) << psz;
}

// A control character is in no file name, and kNameEscape among them would stand for another name; "?" and "*" are
// what the system put for characters the code page lacks. Either refuses a path from outside, whatever follows.
TEST(Platform, PathsFromOutsideAreRefusedForControlCharactersAndQuestionMarks)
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
    // Zero lets the path through. The "?" of a "\\?\" prefix is not counted, but one after it is,
    // and bytes above 0x7F must not pass for control characters although they are negative as
    // signed char. PrintToString escapes the control characters in a failure report.
    for (const auto& c : cases)
        EXPECT_EQ(GetPathRefusal(c.path.c_str()), c.nRefusal) << ::testing::PrintToString(c.path);
}

TEST(Platform, StreamPartsAreColonsAfterTheDrive)
{
    // One colon directly after a drive letter is allowed, also behind "\\?\" or "\\.\"; a further
    // one marks a stream, even in a folder name. In "x:y:z" the first is the drive's and the
    // second counts.
    for (const char* psz : {"b.txt:s", "C:\\x\\a.txt::$DATA", "C:\\x\\a.txt:s:$DATA", "\\\\?\\C:\\x\\a.txt:s", "x:y:z",
                            "\\\\server\\share\\a.txt:s", "C:\\dir:s\\a.txt"})
        EXPECT_TRUE(HasStreamPart(psz)) << psz;
    for (const char* psz : {"", "C:", "C:\\", "C:\\x\\a.txt", "c:a.txt", "\\\\?\\C:\\x\\a.txt", "\\\\.\\C:\\x",
                            "\\\\server\\share\\a.txt", "a.txt"})
        EXPECT_FALSE(HasStreamPart(psz)) << psz;
}

TEST(Platform, ACaseOnlyRenameKeepsThePathAndChangesTheLastName)
{
    struct Case
    {
        const char* pszSource;
        const char* pszTarget;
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
    // Both paths are resolved first, so ".\", "sub\.." and a closing backslash make no difference.
    // They must then match without regard to case while the last names differ in spelling;
    // "C:\X\readme.txt" changes only a folder's case and is no rename.
    for (const Case& c : cases)
        EXPECT_EQ(IsCaseOnlyRename(c.pszSource, c.pszTarget), c.bCaseOnly) << c.pszSource << " / " << c.pszTarget;
}

TEST(Platform, SameObjectByTextOrByIdentity)
{
    ts::TempFolder temp;
    ts::MakeFolder(temp / "D");
    ts::MakeFolder(temp / "D\\sub");
    ts::WriteFile(temp / "f.txt", "f");
    ts::WriteFile(temp / "g.txt", "g");
    ts::WriteFile(temp / "Long File Name.txt", "long");
    char szShort[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA((temp / "Long File Name.txt").c_str(), szShort, MAX_PATH), 0u);
    std::string f = temp / "f.txt", d = temp / "D";
    struct Case
    {
        std::string a, b;
        BOOL bSame;
    } cases[] = {
        {f, f, TRUE},
        {f, temp / "F.TXT", TRUE},
        {f, temp / ".\\f.txt", TRUE},
        {f, temp / "D\\..\\f.txt", TRUE},
        {szShort, temp / "Long File Name.txt", TRUE},
        {d, d + "\\", TRUE},
        {d, temp / "d\\.", TRUE},
        {temp / "missing.txt", temp / "MISSING.TXT", TRUE},
        {f, temp / "g.txt", FALSE},
        {f, temp / "missing.txt", FALSE},
        {d, temp / "D\\sub", FALSE},
    };
    // The missing pair has no file whose identity could be read, so it can match only by text; the
    // short name differs as text and must match by identity.
    for (const Case& c : cases)
        EXPECT_EQ(IsSameFileObject(c.a.c_str(), c.b.c_str()), c.bSame) << c.a << " / " << c.b;

    EXPECT_TRUE(IsInsideFolder((d + "\\sub").c_str(), d.c_str()));
    // The inner path need not exist yet, so a target can be checked before it is created.
    EXPECT_TRUE(IsInsideFolder((d + "\\sub\\new\\deeper").c_str(), (temp / "d\\").c_str()));
    EXPECT_FALSE(IsInsideFolder(d.c_str(), d.c_str()));
    // "Dx" begins with the same letters as "D"; a bare prefix comparison without the separator
    // would wrongly accept it.
    EXPECT_FALSE(IsInsideFolder((temp / "Dx\\sub").c_str(), d.c_str()));
    EXPECT_FALSE(IsInsideFolder(temp.Path().c_str(), d.c_str()));
    EXPECT_TRUE(IsSameVolume(f.c_str(), (temp / "no\\such\\folder\\x.txt").c_str()));
}

// Linux's /dev/shm is a volume of its own behind drive Z:, and a plain folder to Windows programs; Wine names no
// volume for it (its serial number reads 0), so only two names in one of its folders count as one volume.
TEST(Platform, VolumesReadOnceGiveTheAnswersOfReadingEachTime)
{
    ts::TempFolder temp;
    std::string other = "Z:\\dev\\shm\\trivalen-volume-" + std::to_string(GetCurrentProcessId());
    ts::RemoveTree(other);
    ts::MakeFolder(other);
    ts::WriteFile(other + "\\o.txt", "o");
    ts::WriteFile(temp / "f.txt", "f");
    ts::MakeFolder(temp / "d");
    // By its text the link lies inside the temp folder, but it leads to the other volume, so an
    // answer drawn from the path's spelling alone would be wrong.
    ASSERT_TRUE(ts::MakeSymbolicLink(other, temp / "link"));
    struct Case
    {
        std::string source, target;
        BOOL bSame;
    } cases[] = {
        {temp / "f.txt", temp / "d\\new.txt", TRUE},
        {temp / "f.txt", temp / "no\\such\\folder\\x.txt", TRUE},
        {temp / "d", temp / "f.txt", TRUE},
        {temp / "f.txt", other + "\\x.txt", FALSE},
        {temp / "f.txt", other + "\\o.txt", FALSE},
        {temp / "f.txt", temp / "link\\x.txt", FALSE},
        {temp / "link\\o.txt", other + "\\x.txt", FALSE},
        {other + "\\o.txt", temp / "link", FALSE},
        {other + "\\o.txt", other + "\\x.txt", TRUE},
        {temp / "link\\o.txt", temp / "link\\x.txt", TRUE},
        {other + "\\o.txt", "Z:\\tmp\\x.txt", FALSE},
        {temp / "f.txt", "Z:\\tmp\\x.txt", FALSE},
    };
    // This pass runs without a CVolumeReuse object and sets the baseline that the rounds below
    // must repeat.
    for (const Case& c : cases)
        EXPECT_EQ(IsSameVolume(c.source.c_str(), c.target.c_str()), c.bSame) << c.source << " / " << c.target;
    {
        CVolumeReuse reuse;
        for (int nRound = 0; nRound < 2; ++nRound)
        {
            for (const Case& c : cases)
                EXPECT_EQ(IsSameVolume(c.source.c_str(), c.target.c_str()), c.bSame)
                    << c.source << " / " << c.target << ", round " << nRound;
            // Forget is called while the object is still in scope, so the second round shows that
            // answers stay right after it.
            CVolumeReuse::Forget();
        }
    }
    // The link goes before the folder it leads to, so it is never left dangling.
    ts::RemoveTree(temp / "link");
    ts::RemoveTree(other);
}

TEST(Platform, SystemFilePathPointsIntoTheSystemFolder)
{
    std::string path = GetSystemFilePath("sfc.dll");
    char szSystem[MAX_PATH];
    GetSystemDirectoryA(szSystem, MAX_PATH);
    EXPECT_TRUE(IsSamePath(path.c_str(), (std::string(szSystem) + "\\sfc.dll").c_str())) << path;
    EXPECT_TRUE(IsExistingFile(path.c_str()));
}

TEST(Platform, ExpandToLongPathTurnsShortNamesLong)
{
    ts::TempFolder temp;
    std::string longPath = temp / "Long File Name.txt";
    ts::WriteFile(longPath, "x");
    char szShort[MAX_PATH];
    ASSERT_NE(GetShortPathNameA(longPath.c_str(), szShort, MAX_PATH), 0u);
    std::string path = szShort;
    // If the short and long names were equal, the expansion would have nothing to do and the
    // checks below would prove nothing.
    ASSERT_NE(path, longPath);
    EXPECT_TRUE(ExpandToLongPath(path));
    EXPECT_TRUE(IsSamePath(path.c_str(), longPath.c_str())) << path;

    std::string empty;
    EXPECT_FALSE(ExpandToLongPath(empty));
    EXPECT_EQ(empty, "");
}

namespace
{
// Shows a message on this thread while another answers it; returns the text the box showed.
std::string ShowAndRead(UINT nId, const char* pszArgument, int* pnResult)
{
    std::string text;
    // The thread must start before ShowMessage, which does not return until a button is pressed.
    ts::Thread answer([&] {
        HWND hBox = ts::FindMessageBox(GetCurrentProcessId());
        if (hBox != nullptr)
        {
            // Title and text are read before the button is pressed, because the press closes the
            // box.
            text = ts::GetMessageBoxText(hBox);
            char szTitle[64] = "";
            GetWindowTextA(hBox, szTitle, sizeof(szTitle));
            text = std::string(szTitle) + "|" + text;
            ts::PressButton(hBox, IDNO);
        }
    });
    *pnResult = ShowMessage(nId, MB_ICONQUESTION | MB_YESNO, pszArgument);
    // The other thread writes text through a reference, so it may be read only after the join.
    answer.join();
    return text;
}
} // namespace

TEST(Platform, ShowMessageFormatsCutsAndReturnsTheButton)
{
    int nResult = 0;
    std::string text = ShowAndRead(22, "C:\\x.txt", &nResult);
    EXPECT_EQ(nResult, IDNO);
    EXPECT_EQ(text, "Trivalen|" + Ansi(u8"删除 C:\\x.txt"));

    std::string longArgument(3000, 'a');
    text = ShowAndRead(22, longArgument.c_str(), &nResult);
    // The message is cut to 1023 bytes, not counting the title. In code page 936 the prefix takes
    // 5 of them, which leaves 1018 of the 3000 letters.
    std::string expected = "Trivalen|" + (Ansi(u8"删除 ") + longArgument).substr(0, 1023);
    EXPECT_EQ(text, expected);

    // This message has no text, yet the box still appears under its title and can be answered.
    text = ShowAndRead(4, "ignored", &nResult);
    EXPECT_EQ(text, "Trivalen|");
}

TEST(Platform, MultiByteSearchesNeverTakeATrailByteForABackslash)
{
    // Under UTF-8 no byte of a sequence is the backslash's code (unit_platform_936 runs this).
    if (GetACP() != 936)
        GTEST_SKIP() << "code page " << GetACP();
    // 0x95 0x5C is one GBK character whose second byte is the backslash's code.
    const char szPath[] = "C:\\dir\\\x95\x5C.txt";
    // Index 6 is the backslash after "dir". The lead byte is at 7 and its 0x5C trail byte at 8,
    // which a byte-wise search from the end would return.
    EXPECT_EQ(FindLastCharMultiByte(szPath, '\\'), szPath + 6);
    const char szList[] = "\x95;x;";
    // The first semicolon, at index 1, follows a lead byte and is taken as its second half, so the
    // one at index 3 is the first real match.
    EXPECT_EQ(FindCharMultiByte(szList, ';'), szList + 3);

    // A lone lead byte before the terminator ends the string; nothing past it is read or compared.
    const char szLone[] = "C:\\a\x95\0C:\\a\x95";
    EXPECT_TRUE(IsSamePath(szLone, "C:\\a\x95"));
    EXPECT_FALSE(IsSamePath(szLone, "C:\\a"));
    // The trail bytes 0x5C and 0x7C differ by 0x20, just as upper and lower case ASCII letters do,
    // but they belong to different characters and must not be folded together.
    EXPECT_FALSE(IsSamePath("C:\\\x95\x5C", "C:\\\x95\x7C"));
    // The literals are split because a hex escape takes in all hex digits that follow: "\x5Ca"
    // would be read as one number. The letter after the double-byte character must still be
    // compared without regard to case.
    EXPECT_TRUE(IsSamePath("c:\\\x95\x5C" "a", "C:\\\x95\x5C" "A"));
}

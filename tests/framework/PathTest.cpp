// The framework's kernel-only path helpers against the shell's own, which they stand in for, on the same inputs.
#include "framework/Path.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <cstring>
#include <string>

using ts::Ansi;

namespace
{
// Runs an in-place helper on a copy, so the same input can go to the next one unchanged. It
// returns the edited text and hands back the helper's own result through pResult. The path must be
// shorter than MAX_PATH, since strcpy does not check.
std::string Cut(BOOL (*pfn)(char*), const std::string& path, BOOL* pResult)
{
    char sz[MAX_PATH];
    strcpy(sz, path.c_str());
    *pResult = pfn(sz);
    return sz;
}

// These adapters give the shell's functions and the framework's one plain signature, so that pairs
// of them fit in the table of cuts below.
BOOL ShellRemoveFileSpec(char* psz)
{
    return PathRemoveFileSpecA(psz);
}

BOOL ShellRemoveBackslash(char* psz)
{
    // The shell returns a pointer here, not a success flag. Both backslash adapters therefore
    // answer TRUE, and the comparison rests on the text alone.
    PathRemoveBackslashA(psz);
    return TRUE;
}

BOOL OwnRemoveBackslash(char* psz)
{
    RemoveBackslash(psz);
    return TRUE;
}

BOOL ShellRenameExtension(char* psz)
{
    return PathRenameExtensionA(psz, ".bak");
}

BOOL OwnRenameExtension(char* psz)
{
    return RenameExtension(psz, ".bak");
}
} // namespace

TEST(Path, AnswersAsTheShellDoes)
{
    // 0x95 0x5C is one GBK character whose trail byte is the backslash's code.
    const std::string dbcs = "\x95\x5C";
    // Covers drives, shares, bare roots, relative names, doubled and forward slashes, dots in
    // folder names, and double-byte characters in the middle and at the end.
    const std::string paths[] = {"", "C:", "C:\\", "C:\\a", "C:\\a\\", "C:\\a\\b.txt", "C:\\a\\b.txt\\", "\\", "\\a",
                                 "\\\\", "\\\\srv", "\\\\srv\\", "\\\\srv\\sh", "\\\\srv\\sh\\", "\\\\srv\\sh\\f",
                                 "\\\\?\\C:\\a\\b", "a", "a\\b", "a.b\\c", "a b.c d", "C:a.txt", "C:\\a\\\\b",
                                 "C:\\a/b.c", "C:/a/b", "C:\\a.\\b", "..", ".x", "x.", "C:\\..", "C:\\a\\...",
                                 "C:\\" + dbcs, "C:\\" + dbcs + "\\x", "C:\\a\\" + dbcs + ".t", Ansi(u8"C:\\表\\文件.txt"),
                                 dbcs + "\\x"};
    for (const std::string& path : paths)
    {
        const char* psz = path.c_str();
        // Both sides are pointers into the same string, so this compares positions, not text: the
        // two must stop at the same byte.
        EXPECT_EQ(FindFileName(psz), PathFindFileNameA(psz)) << path;
        EXPECT_EQ(FindExtension(psz), PathFindExtensionA(psz)) << path;
        // Success may be any non-zero value, so both sides are reduced to true or false before
        // they are compared.
        EXPECT_EQ(IsRelativePath(psz) != FALSE, PathIsRelativeA(psz) != FALSE) << path;
        EXPECT_EQ(IsRootPath(psz) != FALSE, PathIsRootA(psz) != FALSE) << path;
        struct
        {
            BOOL (*pfnOwn)(char*);
            BOOL (*pfnShell)(char*);
        } cuts[] = {{RemoveFileSpec, ShellRemoveFileSpec},
                    {OwnRemoveBackslash, ShellRemoveBackslash},
                    {OwnRenameExtension, ShellRenameExtension}};
        for (const auto& cut : cuts)
        {
            BOOL bOwn = FALSE, bShell = FALSE;
            // Fills bOwn and bShell as well as comparing the texts, so the check of the two flags
            // has to be a statement of its own after it.
            EXPECT_EQ(Cut(cut.pfnOwn, path, &bOwn), Cut(cut.pfnShell, path, &bShell)) << path;
            EXPECT_EQ(bOwn != FALSE, bShell != FALSE) << path;
        }
    }
    char szHuge[MAX_PATH];
    // 3 + 254 = 257 characters. With ".bak" that makes 261, more than the 259 that MAX_PATH leaves
    // beside the terminator, so the call must fail and keep the length at 257.
    strcpy(szHuge, ("C:\\" + std::string(MAX_PATH - 6, 'n')).c_str());
    EXPECT_FALSE(RenameExtension(szHuge, ".bak"));
    EXPECT_EQ(strlen(szHuge), static_cast<size_t>(MAX_PATH - 3));
}

TEST(Path, ExistsForFilesAndFoldersOnly)
{
    ts::TempFolder temp;
    ts::WriteFile(temp / "f.txt", "x");
    EXPECT_TRUE(PathExists((temp / "f.txt").c_str()));
    EXPECT_TRUE(PathExists(temp.Path().c_str()));
    EXPECT_FALSE(PathExists((temp / "none").c_str()));
    EXPECT_FALSE(PathExists(""));
}

// Appending puts in a separator where one is lacking, also after a bare "C:", but none after an
// empty path. Dots in the name are not interpreted.
TEST(Path, NamesAreAppendedAsTheyAre)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* result;
    } cases[] = {
        {"C:\\a", "b.txt", "C:\\a\\b.txt"},
        {"C:\\a\\", "b", "C:\\a\\b"},
        {"C:\\", "b", "C:\\b"},
        {"C:", "b", "C:\\b"},
        {"", "b", "b"},
        {"\\\\srv\\sh", "f", "\\\\srv\\sh\\f"},
        // Names that the shell's canonicalization takes apart: a listed name stays what it is.
        {"C:\\t\\sub", "..x", "C:\\t\\sub\\..x"},
        {"C:\\t", "...", "C:\\t\\..."},
        {"C:\\t", ".x", "C:\\t\\.x"},
        {"C:\\t", "x..", "C:\\t\\x.."},
    };
    for (const Case& c : cases)
    {
        char sz[MAX_PATH];
        strcpy(sz, c.path);
        EXPECT_TRUE(AppendPathComponent(sz, c.name)) << c.path << " + " << c.name;
        EXPECT_STREQ(sz, c.result) << c.path << " + " << c.name;
    }
    // A trail byte 0x5C at the end is no backslash: the separator is still added.
    if (GetACP() == 936)
    {
        char szDbcs[MAX_PATH] = "C:\\\x95\x5C";
        EXPECT_TRUE(AppendPathComponent(szDbcs, "f"));
        EXPECT_STREQ(szDbcs, "C:\\\x95\x5C\\f");
    }

    // 253 characters. A separator and five more give 259, which just fits with the terminator; a
    // sixth gives 260 and is refused.
    std::string folder = "C:\\" + std::string(250, 'd');
    char sz[MAX_PATH];
    strcpy(sz, folder.c_str());
    EXPECT_TRUE(AppendPathComponent(sz, "12345"));
    EXPECT_EQ(strlen(sz), static_cast<size_t>(MAX_PATH - 1));
    // The successful append has changed the buffer, so the start path is put back before the
    // failing one.
    strcpy(sz, folder.c_str());
    EXPECT_FALSE(AppendPathComponent(sz, "123456"));
    // A refused append leaves the buffer as it was.
    EXPECT_EQ(std::string(sz), folder);
}

// Dot components are resolved in the start path as well as in the added one. For "C:\a" and
// "b\.\c\..\d", the "." drops out and ".." takes back c, which leaves "C:\a\b\d". A ".." too many
// stops at the root, be it a drive, a share or a leading backslash.
TEST(Path, CombineResolvesDotComponentsAndNothingElse)
{
    struct Case
    {
        const char* path;
        const char* relative;
        const char* result;
    } cases[] = {
        {"C:\\a", "g.txt", "C:\\a\\g.txt"},
        {"C:\\a", "..\\g.txt", "C:\\g.txt"},
        {"C:\\a\\b", "..\\..\\..\\c", "C:\\c"},
        {"C:\\a", ".\\b", "C:\\a\\b"},
        {"C:\\a", "b\\.\\c\\..\\d", "C:\\a\\b\\d"},
        {"C:\\a", "b\\..", "C:\\a"},
        {"C:\\a", "..", "C:\\"},
        {"C:\\a", "b\\", "C:\\a\\b\\"},
        {"C:\\a\\.\\x\\..", "b", "C:\\a\\b"},
        {"C:", "..\\b", "C:\\b"},
        {"\\\\srv\\sh\\a", "..\\..\\x", "\\\\srv\\sh\\x"},
        {"\\a", "..\\b", "\\b"},
        // What is not a whole "." or ".." component is a name.
        {"C:\\a", "..b", "C:\\a\\..b"},
        {"C:\\a", "...", "C:\\a\\..."},
        {"C:\\a", "b..c", "C:\\a\\b..c"},
        // A relative start keeps the ".." it cannot resolve.
        {"", "..\\g.txt", "..\\g.txt"},
        {"a\\b", "..\\..\\..\\c", "..\\c"},
    };
    for (const Case& c : cases)
    {
        char sz[MAX_PATH];
        strcpy(sz, c.path);
        EXPECT_TRUE(CombinePath(sz, c.relative)) << c.path << " + " << c.relative;
        EXPECT_STREQ(sz, c.result) << c.path << " + " << c.relative;
    }
    std::string folder = "C:\\" + std::string(250, 'd');
    char sz[MAX_PATH];
    strcpy(sz, folder.c_str());
    EXPECT_FALSE(CombinePath(sz, "123456"));
    EXPECT_EQ(std::string(sz), folder);
    // Starts from the folder that the refused call left alone. Simply joined, the two would run to
    // 270 characters, but the resolved path has 9: the limit applies to the result, not to the
    // steps on the way.
    EXPECT_TRUE(CombinePath(sz, "..\\x\\.\\..\\123456"));
    EXPECT_STREQ(sz, "C:\\123456");
}

// The comparison ignores case, and for shares both server and share name must match. Paths without
// a drive or share have no root to compare, so even "a" and "a" give FALSE.
TEST(Path, SameRootIsTheSameDriveOrShare)
{
    struct Case
    {
        const char* a;
        const char* b;
        BOOL bSame;
    } cases[] = {
        {"C:\\a", "c:\\b", TRUE},          {"C:\\a", "D:\\a", FALSE},   {"\\\\s\\h\\a", "\\\\S\\H\\b", TRUE},
        {"\\\\s\\h\\a", "\\\\s\\g\\a", FALSE}, {"C:\\a", "\\\\s\\h", FALSE}, {"C:\\", "c:", TRUE},
        {"a", "a", FALSE},                 {"\\a", "\\b", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSameRoot(c.a, c.b) != FALSE, c.bSame != FALSE) << c.a << " / " << c.b;
}

/*
 * Checks the questions asked about paths before files are handled: whether a file or folder
 * exists, whether two paths name one object, whether one lies inside a folder, and whether two
 * share a volume. The paths lead to real objects in a temporary folder, mixed with missing ones.
 * For volumes, one table of expected answers is run plainly, then with a CVolumeReuse alive, then
 * with hints from the caller, and the answers must not differ.
 */
#include "engine/FileIdentity.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

TEST(FileIdentity, ExistenceTestsTellFilesFromFolders)
{
    ts::TempFolder temp;
    ts::WriteFile(temp / "f.txt", "x");
    EXPECT_TRUE(IsExistingFile((temp / "f.txt").c_str()));
    EXPECT_FALSE(IsExistingFolder((temp / "f.txt").c_str()));
    EXPECT_TRUE(IsExistingFolder(temp.Path().c_str()));
    EXPECT_FALSE(IsExistingFile(temp.Path().c_str()));
    // An empty path and a missing one are neither file nor folder, so a FALSE from one test does
    // not imply TRUE from the other.
    for (const char* psz : {"", "C:\\no\\such\\thing.txt"})
    {
        EXPECT_FALSE(IsExistingFile(psz)) << psz;
        EXPECT_FALSE(IsExistingFolder(psz)) << psz;
    }
}

TEST(FileIdentity, SameObjectByTextOrByIdentity)
{
    ts::TempFolder temp;
    ts::MakeFolder(temp / "D");
    ts::MakeFolder(temp / "D\\sub");
    ts::WriteFile(temp / "f.txt", "f");
    ts::WriteFile(temp / "g.txt", "g");
    ts::WriteFile(temp / "Long File Name.txt", "long");
    char szShort[MAX_PATH] = "";
    // Where the volume keeps no short names, the call returns the long path and the case using
    // szShort still holds.
    ASSERT_GT(GetShortPathNameA((temp / "Long File Name.txt").c_str(), szShort, MAX_PATH), 0u);
    std::string f = temp / "f.txt", d = temp / "D";
    // Different spellings of an existing object count as the same: letter case, dots, a short name
    // or a trailing backslash. Missing names have no object to compare, so their text decides,
    // again without regard to case.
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
    for (const Case& c : cases)
        EXPECT_EQ(IsSameFileObject(c.a.c_str(), c.b.c_str()), c.bSame) << c.a << " / " << c.b;

    // A folder is not inside itself, and the match goes by whole names: Dx\\sub begins with the
    // same letter as D but lies elsewhere. The inner path need not exist yet.
    EXPECT_TRUE(IsInsideFolder((d + "\\sub").c_str(), d.c_str()));
    EXPECT_TRUE(IsInsideFolder((d + "\\sub\\new\\deeper").c_str(), (temp / "d\\").c_str()));
    EXPECT_FALSE(IsInsideFolder(d.c_str(), d.c_str()));
    EXPECT_FALSE(IsInsideFolder((temp / "Dx\\sub").c_str(), d.c_str()));
    EXPECT_FALSE(IsInsideFolder(temp.Path().c_str(), d.c_str()));
    // The target's folders do not exist, so the volume has to be found from the part of the path
    // that does.
    EXPECT_TRUE(IsSameVolume(f.c_str(), (temp / "no\\such\\folder\\x.txt").c_str()));
}

// Linux's /dev/shm is a volume of its own behind drive Z:, and a plain folder to Windows programs; Wine names no
// volume for it (its serial number reads 0), so only two names in one of its folders count as one volume.
TEST(FileIdentity, VolumesReadOnceGiveTheAnswersOfReadingEachTime)
{
    ts::TempFolder temp;
    // The process number keeps runs at the same time apart; the RemoveTree that follows clears
    // what an earlier run with the same number may have left.
    std::string other = "Z:\\dev\\shm\\trivalen-volume-" + std::to_string(GetCurrentProcessId());
    ts::RemoveTree(other);
    ts::MakeFolder(other);
    ts::WriteFile(other + "\\o.txt", "o");
    ts::WriteFile(temp / "f.txt", "f");
    ts::MakeFolder(temp / "d");
    ASSERT_TRUE(ts::MakeSymbolicLink(other, temp / "link"));
    // A path through link belongs to the volume the link leads to, so f.txt and link\\x.txt differ
    // although both start in the temporary folder.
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
    for (const Case& c : cases)
        EXPECT_EQ(IsSameVolume(c.source.c_str(), c.target.c_str()), c.bSame) << c.source << " / " << c.target;
    {
        CVolumeReuse reuse;
        // Later cases repeat paths of earlier ones, so remembered volumes come into use within a
        // round. The second round starts after Forget, with the same object still alive.
        for (int nRound = 0; nRound < 2; ++nRound)
        {
            for (const Case& c : cases)
                EXPECT_EQ(IsSameVolume(c.source.c_str(), c.target.c_str()), c.bSame)
                    << c.source << " / " << c.target << ", round " << nRound;
            CVolumeReuse::Forget();
        }
    }
    // A caller that has just found a path to be a plain file, or not there, says so and is answered the same.
    auto inFolder = [](const std::string& path) {
        // True for a missing path or a plain file. Folders and links give false, because a link
        // may lead to another volume and its own folder then says nothing about it.
        DWORD dwAttributes = GetFileAttributesA(path.c_str());
        return dwAttributes == INVALID_FILE_ATTRIBUTES ||
               !(dwAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    };
    for (int nReuse = 0; nReuse < 2; ++nReuse)
    {
        // The first pass runs with a null pointer, so without reuse; in the second, the object
        // lives until the end of the pass.
        std::unique_ptr<CVolumeReuse> pReuse(nReuse != 0 ? new CVolumeReuse : nullptr);
        for (const Case& c : cases)
            EXPECT_EQ(IsSameVolume(c.source.c_str(), c.target.c_str(), inFolder(c.source), inFolder(c.target)), c.bSame)
                << c.source << " / " << c.target << ", told what they are, reuse " << nReuse;
    }
    // The link goes before the folder it leads to. That folder lies outside the temporary one and
    // has to be removed separately.
    ts::RemoveTree(temp / "link");
    ts::RemoveTree(other);
}

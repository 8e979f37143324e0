/*
 * Tests how pending file operations are kept in the [Rename] section of WININIT.INI when
 * IsWindowsNT() is false. The writer tests put a known file in place, call WriteWininitRename or
 * ScheduleDelayedOperation and compare the result byte for byte; the reader tests load the section
 * through LoadPendingEntries or ReadWininitRenames; others clear or run the list and look at
 * WININIT.BAK as well. The tests share two real files in the Windows folder, so they must not run
 * side by side, and each starts with both deleted. What stood there before is saved when main
 * builds the global environment and is put back after the last test.
 */
#include "engine/BatchRun.h"
#include "engine/PendingOperations.h"
#include "engine/PendingRegistry.h"
#include "engine/SystemInfo.h"
#include "engine/WininitStore.h"
#include "tests/support/SystemCallOverride.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace
{
using ts::Nt;
using ts::Operation;

// Runs a loader and turns its entries into comparable operations. The loader's result is dropped,
// so a failed load looks like an empty list here; a test that needs the error code calls
// LoadPendingEntries itself.
template <typename Load>
std::vector<Operation> Read(Load load)
{
    CEntryArray entries;
    // The null is spelled out because a default argument is lost when a function is passed as a
    // value; the direct call LoadPendingEntries(entries) elsewhere can leave it off.
    load(entries, nullptr);
    return ts::TakeOperations(entries);
}

// Gives the 8.3 form in which the writer stores an existing path. The path must exist, since the
// system has no short name for a missing file and the call then returns 0.
std::string Short(const std::string& path)
{
    char szShort[MAX_PATH];
    DWORD n = GetShortPathNameA(path.c_str(), szShort, MAX_PATH);
    // A return of MAX_PATH or more would be the buffer size needed, not a length, and szShort
    // would hold no usable path. The failure is recorded and the long path returned, as an ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(n > 0 && n < MAX_PATH) << path;
    return n > 0 && n < MAX_PATH ? szShort : path;
}

// A file as it was before the tests: its bytes, or its absence.
class CSavedFile
{
public:
    explicit CSavedFile(const std::string& path) : m_strPath(path), m_bExists(ts::Exists(path))
    {
        // Absence is remembered apart from the data, because an empty file and a missing one would
        // both leave m_strData empty.
        if (m_bExists)
            m_strData = ts::ReadFile(path);
    }
    void Restore() const
    {
        // Deleting comes first and without a check: it removes what the tests left, and when there
        // was no file before, nothing more has to be done.
        DeleteFileA(m_strPath.c_str());
        if (m_bExists)
            ts::WriteFile(m_strPath, m_strData);
    }

private:
    std::string m_strPath;
    bool m_bExists;
    std::string m_strData;
};

// The prefix's own WININIT.INI and WININIT.BAK come back after the run.
class CWininitEnvironment : public ::testing::Environment
{
public:
    // The contents are read here, in the constructor, and not in a SetUp: the object must exist
    // before the first fixture deletes the files.
    CWininitEnvironment() : m_ini(GetWindowsFilePath("\\wininit.ini")), m_bak(GetWindowsFilePath("\\wininit.bak")) {}
    void TearDown() override
    {
        m_ini.Restore();
        m_bak.Restore();
    }

private:
    CSavedFile m_ini;
    CSavedFile m_bak;
};

// Gives each test a state without WININIT.INI, WININIT.BAK or pending registry values, and leaves
// the same state behind. A failed delete is ignored, since the files are usually absent already.
class WininitStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ts::ClearPendingValues();
        DeleteFileA(m_strIni.c_str());
        DeleteFileA(m_strBak.c_str());
    }
    void TearDown() override
    {
        DeleteFileA(m_strIni.c_str());
        DeleteFileA(m_strBak.c_str());
        ts::ClearPendingValues();
    }

    // The content of the file is its own name, so that after a move a test can tell from the bytes
    // which file arrived at a path.
    std::string MakeFile(const std::string& name)
    {
        std::string path = m_folder / name;
        ts::WriteFile(path, name);
        return path;
    }

    const std::string m_strIni = GetWindowsFilePath("\\wininit.ini");
    const std::string m_strBak = GetWindowsFilePath("\\wininit.bak");
    ts::TempFolder m_folder;
};

// Guards the premise of the other tests: on the NT line the program would keep its pending
// operations in the registry, and the checks on WININIT.INI would say nothing.
TEST_F(WininitStoreTest, RunsOnTheWindows98Line)
{
    OSVERSIONINFOA info = {};
    // GetVersionExA fails unless the structure carries its own size.
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
    EXPECT_FALSE(IsWindowsNT());
    EXPECT_EQ(m_strIni, "C:\\windows\\wininit.ini");
}

// Each case: WININIT.INI before (absent when bFile is false) and after, "%L" standing for the new line.
struct WriterCase
{
    const char* pszName;
    bool bFile;
    std::string before;
    std::string after;
};

// The lines of the [Rename] section as the profile functions give them (the system's processor reads them so).
std::vector<std::string> ProfileSection(const std::string& ini)
{
    // The profile functions keep a file they read; this makes them read it again.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());
    // The buffer is far larger than a section of the cases that are checked this way; a longer
    // section would be cut off silently. The 5 MB cases are therefore not passed through this
    // function.
    std::string buffer(64 * 1024, '\0');
    DWORD n = GetPrivateProfileSectionA("Rename", &buffer[0], static_cast<DWORD>(buffer.size()), ini.c_str());
    std::vector<std::string> lines;
    // The buffer holds the lines one after the other, each ended by a zero. With A=1 and B=2 in
    // the section the starts are 0 and 4, and 8 ends the loop. The step uses lines.back() only
    // after a push, so an empty section, with n at 0, never reaches it.
    for (size_t i = 0; i < n; i += lines.back().size() + 1)
        lines.push_back(buffer.c_str() + i);
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// bProfile: the profile functions must find the new line in the section too.
void ExpectWriterCases(const std::string& ini, const std::string& source, const std::vector<WriterCase>& cases,
                       bool bProfile = false)
{
    // With a null target the line is a delete, whose key is NUL. The source must be an existing
    // file, both for its short name and because a folder would get another key.
    std::string line = "NUL=" + Short(source) + "\r\n";
    for (const WriterCase& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // The previous case's file must go first, or a case without a file would start from the
        // last result.
        DeleteFileA(ini.c_str());
        if (c.bFile)
            ts::WriteFile(ini, c.before);
        std::string expected = c.after;
        // Each expected text has to contain "%L": without it find gives npos and replace throws.
        // Only the first occurrence is filled in.
        expected.replace(expected.find("%L"), 2, line);

        // A failed ASSERT leaves this helper and skips the remaining cases, but the calling test
        // itself goes on.
        ASSERT_TRUE(WriteWininitRename(source.c_str(), nullptr)) << GetLastError();
        std::string written = ts::ReadFile(ini);
        // Size and content are checked apart, and the content as a plain bool, so that a mismatch
        // in a 5 MB file prints two numbers and 400 characters instead of both whole texts.
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected) << "written: " << ::testing::PrintToString(written.substr(0, 400));
        if (bProfile)
        {
            EXPECT_TRUE(Contains(ProfileSection(ini), "NUL=" + Short(source)));
        }
    }
}

TEST_F(WininitStoreTest, WriterPutsTheLineAtTheEndOfTheRenameSection)
{
    // A name with blanks and more than eight characters has a short form that differs from it, so
    // a writer that stored the long path would fail here.
    std::string source = MakeFile("Long Old File.txt");
    // The place of the new line is the end of the section, not of the file: with [Other]
    // following, it goes in after B.TXT and before that header. Order matters, since the lines are
    // carried out from first to last. Without a [Rename] header, one is added at the end of the
    // file.
    ExpectWriterCases(m_strIni, source,
                      {
                          {"no file", false, "", "[Rename]\r\n%L"},
                          {"empty file", true, "", "[Rename]\r\n%L"},
                          {"before the next section", true,
                           "[Rename]\r\nNUL=C:\\A.TXT\r\nNUL=C:\\B.TXT\r\n[Other]\r\nx=1\r\n",
                           "[Rename]\r\nNUL=C:\\A.TXT\r\nNUL=C:\\B.TXT\r\n%L[Other]\r\nx=1\r\n"},
                          {"section at the end", true, "[Other]\r\nx=1\r\n[Rename]\r\nNUL=C:\\A.TXT\r\n",
                           "[Other]\r\nx=1\r\n[Rename]\r\nNUL=C:\\A.TXT\r\n%L"},
                          {"empty section", true, "[Rename]\r\n[Other]\r\n", "[Rename]\r\n%L[Other]\r\n"},
                          // A last line without its line break is ended first, so that nothing is glued to it.
                          {"last line without line break", true, "[Other]\r\nx=1", "[Other]\r\nx=1\r\n[Rename]\r\n%L"},
                          {"section ends the file without line break", true, "[Rename]\r\nNUL=C:\\A.TXT",
                           "[Rename]\r\nNUL=C:\\A.TXT\r\n%L"},
                          {"lower-case header", true, "[rename]\r\nNUL=C:\\A.TXT\r\n",
                           "[rename]\r\nNUL=C:\\A.TXT\r\n%L"},
                      });
}

// The system's processor reads the section through the profile functions: the header is found as they find it,
// and the line goes into the first section of that name, which is the one they read.
TEST_F(WininitStoreTest, WriterFindsTheHeaderAsTheProfileFunctionsDo)
{
    std::string source = MakeFile("Long Old File.txt");
    // Existing line ends are left as they are, while the new line always ends in a carriage return
    // and line feed, so a file with lone line feeds comes out mixed. With two [Rename] sections
    // the line goes into the first, even though that one is empty: in the second the profile
    // functions would not find it.
    ExpectWriterCases(m_strIni, source,
                      {
                          {"header ended by a lone line feed", true, "[Rename]\nNUL=C:\\A.TXT\n",
                           "[Rename]\nNUL=C:\\A.TXT\n%L"},
                          {"lines ended by a lone carriage return", true, "[Rename]\rNUL=C:\\A.TXT\r[Other]\rx=1\r",
                           "[Rename]\rNUL=C:\\A.TXT\r%L[Other]\rx=1\r"},
                          {"indented header", true, " \t[Rename]\r\nNUL=C:\\A.TXT\r\n[Other]\r\n",
                           " \t[Rename]\r\nNUL=C:\\A.TXT\r\n%L[Other]\r\n"},
                          {"header followed by a blank", true, "[Rename] \r\n\r\nNUL=C:\\A.TXT\r\n",
                           "[Rename] \r\n\r\nNUL=C:\\A.TXT\r\n%L"},
                          {"blanks inside the brackets", true, "[ rename ]\r\n[Other]\r\n", "[ rename ]\r\n%L[Other]\r\n"},
                          {"header as the last line without line break", true, "[Other]\r\nx=1\r\n[Rename]",
                           "[Other]\r\nx=1\r\n[Rename]\r\n%L"},
                          {"second section of the name", true, "[Rename]\r\n[Other]\r\n[Rename]\r\nNUL=C:\\A\r\n",
                           "[Rename]\r\n%L[Other]\r\n[Rename]\r\nNUL=C:\\A\r\n"},
                          // A line that only starts with "[" is no header, and ends no section.
                          {"bracket without its end", true, "[Rename]\r\nNUL=C:\\A\r\n[Other\r\n",
                           "[Rename]\r\nNUL=C:\\A\r\n[Other\r\n%L"},
                          {"text after the last bracket", true, "[Rename]]\r\nNUL=C:\\A\r\n",
                           "[Rename]]\r\nNUL=C:\\A\r\n[Rename]\r\n%L"},
                          {"UTF-8 mark before the header", true, "\xEF\xBB\xBF[Rename]\r\n[Other]\r\n",
                           "\xEF\xBB\xBF[Rename]\r\n%L[Other]\r\n"},
                      },
                      true);
}

TEST_F(WininitStoreTest, WriterRefusesATargetTheSectionCannotHoldAsAKey)
{
    std::string source = MakeFile("source.txt"), target = m_folder / "new=name.txt";
    std::string before = "[Rename]\r\nNUL=C:\\A.TXT\r\n";
    ts::WriteFile(m_strIni, before);

    // A line has the form target=source and is split at its first "=", so this target would be
    // read back as a path ending in "new". It does not exist yet, so there is no short name to
    // fall back on, and the call has to refuse it.
    EXPECT_FALSE(WriteWininitRename(source.c_str(), target.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    // The refusal must come before anything is written; not even an unfinished line may be left.
    EXPECT_EQ(ts::ReadFile(m_strIni), before);
    // An existing target is written by its short name, which holds no "=".
    ts::WriteFile(target, "x");
    ASSERT_EQ(Short(target).find('='), std::string::npos);
    EXPECT_TRUE(WriteWininitRename(source.c_str(), target.c_str())) << GetLastError();
    EXPECT_EQ(ts::ReadFile(m_strIni), before + Short(target) + "=" + Short(source) + "\r\n");
}

TEST_F(WininitStoreTest, WriterKeepsOddFilesIntact)
{
    std::string source = MakeFile("Long Old File.txt");
    std::string lines;
    // The current length is part of each name, which makes the lines differ from one another; a
    // lost or doubled piece in the copied text then shows up in the comparison.
    while (lines.size() < 5 * 1024 * 1024)
        lines += "NUL=C:\\GONE\\FILE" + std::to_string(lines.size()) + ".TXT\r\n";
    std::string flat(5 * 1024 * 1024, 'x');
    // The s suffix carries the zero bytes into the strings; a plain literal would end at the first
    // of them, and the case would test a shorter file than it shows.
    ExpectWriterCases(m_strIni, source,
                      {
                          {"no line breaks", true, "abc=def", "abc=def\r\n[Rename]\r\n%L"},
                          {"header without line break", true, "[Rename]", "[Rename]\r\n%L"},
                          // The header is looked for only up to the first zero byte; the rest is carried along.
                          {"zero bytes in the section", true, "[Rename]\r\nNUL=C:\\A\0junk\r\n[Other]\r\n"s,
                           "[Rename]\r\nNUL=C:\\A\0junk\r\n%L[Other]\r\n"s},
                          {"zero byte before the header", true, "a\0[Rename]\r\nNUL=C:\\A\r\n"s,
                           "a\0[Rename]\r\nNUL=C:\\A\r\n[Rename]\r\n%L"s},
                          {"5 MB section", true, "[Rename]\r\n" + lines + "[Other]\r\nk=v\r\n",
                           "[Rename]\r\n" + lines + "%L[Other]\r\nk=v\r\n"},
                          {"5 MB without line breaks", true, flat, flat + "\r\n[Rename]\r\n%L"},
                      });
}

TEST_F(WininitStoreTest, WriterTakesTheHeaderOnlyAtTheStartOfALine)
{
    std::string source = MakeFile("Long Old File.txt");
    // A zero byte ends only the text of its own line. After "x=\0y" the header on the next line is
    // still found, and the new line lands before [Last]. In "[Ren\0ame]" the text that counts is
    // "[Ren", which has no closing bracket, so a new section is added at the end.
    ExpectWriterCases(m_strIni, source,
                      {
                          {"header in a comment of another section", true,
                           "[Other]\r\n; entries go to [Rename]\r\nx=1\r\n",
                           "[Other]\r\n; entries go to [Rename]\r\nx=1\r\n[Rename]\r\n%L"},
                          {"header in a value", true, "[Other]\r\nsee=[Rename]\r\n[Rename]\r\nNUL=C:\\A\r\n[Last]\r\n",
                           "[Other]\r\nsee=[Rename]\r\n[Rename]\r\nNUL=C:\\A\r\n%L[Last]\r\n"},
                          {"header after a zero byte in another section", true,
                           "[Other]\r\nx=\0y\r\n[Rename]\r\nNUL=C:\\A\r\n[Last]\r\nz=1\r\n"s,
                           "[Other]\r\nx=\0y\r\n[Rename]\r\nNUL=C:\\A\r\n%L[Last]\r\nz=1\r\n"s},
                          {"header in capitals after a mixed-case comment", true,
                           "; [rename]\r\n[RENAME]\r\nNUL=C:\\A\r\n[Other]\r\n",
                           "; [rename]\r\n[RENAME]\r\nNUL=C:\\A\r\n%L[Other]\r\n"},
                          {"zero byte inside the header", true, "[Ren\0ame]\r\n[Other]\r\n"s,
                           "[Ren\0ame]\r\n[Other]\r\n[Rename]\r\n%L"s},
                      });
}

TEST_F(WininitStoreTest, WriterFormsTheLineFromShortPaths)
{
    std::string source = MakeFile("Long Source File.txt"), target = MakeFile("Long Target File.txt");
    std::string folder = m_folder / "Long Folder Name", fresh = m_folder / "Not There Yet.txt";
    std::string gone = m_folder / "Gone Source File.txt";
    ts::MakeFolder(folder);
    // If the volume makes no short names, both forms are equal and the cases below could not tell
    // them apart, so the test stops here.
    ASSERT_NE(Short(source), source);
    ASSERT_NE(Short(folder), folder);
    // An existing path is written short, a missing one as it was given, since it has no short name
    // yet. A folder to be deleted gets the key DIRNUL instead of NUL, and an empty target means
    // the same as a null one. The target pointers refer to the strings above, which outlive the
    // table.
    const struct
    {
        const char* pszName;
        std::string source;
        const char* pszTarget;
        std::string line;
    } cases[] = {
        {"delete of a folder", folder, nullptr, "DIRNUL=" + Short(folder)},
        {"delete of a file", source, nullptr, "NUL=" + Short(source)},
        {"empty target", source, "", "NUL=" + Short(source)},
        {"onto an existing file", source, target.c_str(), Short(target) + "=" + Short(source)},
        {"onto a new name", source, fresh.c_str(), fresh + "=" + Short(source)},
        {"missing source", gone, nullptr, "NUL=" + gone},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        // Each case starts without the file, so that the text compared is one header and one line
        // and owes nothing to the case before.
        DeleteFileA(m_strIni.c_str());
        ASSERT_TRUE(WriteWininitRename(c.source.c_str(), c.pszTarget)) << GetLastError();
        EXPECT_EQ(ts::ReadFile(m_strIni), "[Rename]\r\n" + c.line + "\r\n");
    }
}

TEST_F(WininitStoreTest, WriterFailsWithoutTouchingAFileInUse)
{
    std::string before = "[Rename]\r\nNUL=C:\\A.TXT\r\n";
    ts::WriteFile(m_strIni, before);
    ts::HeldFile held(m_strIni);
    ASSERT_TRUE(held.IsHeld());

    EXPECT_FALSE(WriteWininitRename(MakeFile("a.txt").c_str(), nullptr));
    // The error code is read before any other system call can replace it; releasing the hold first
    // could lose it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The hold keeps readers out too, so it has to end before the content can be compared.
    held.Release();
    EXPECT_EQ(ts::ReadFile(m_strIni), before);
}

TEST_F(WininitStoreTest, ReaderTakesUsableLinesOfTheRenameSectionOnly)
{
    // A missing WININIT.INI counts as an empty list.
    EXPECT_TRUE(Read(LoadPendingEntries).empty());

    std::string old = MakeFile("old.txt"), a = MakeFile("a.txt"), b = MakeFile("b.txt"), late = MakeFile("late.txt");
    std::string longSource = MakeFile("Long Source File.txt"), longTarget = MakeFile("Long Target File.txt");
    std::string dir = m_folder / "dir", moved = m_folder / "moved.txt";
    ts::MakeFolder(dir);
    // The section read starts at " [RENAME] " and ends at the second [Other]. The delete of a.txt
    // before the first header, that of b.txt in [Other] and both lines on late.txt must therefore
    // not appear, the last one although it stands under another [Rename]. Within the section,
    // blanks around key and value and the case of the key make no difference.
    ts::WriteFile(m_strIni, "NUL=" + a + "\r\n" +
                                "[Other]\r\n" +
                                "NUL=" + b + "\r\n" +
                                " [RENAME] \r\n" +
                                " NUL = " + old + " \r\n" +
                                "nul=" + a + "\r\n" +
                                "; NUL=" + b + "\r\n" +
                                b + "\r\n" +
                                "\r\n" +
                                "  \t \r\n" +
                                "DirNul=" + dir + "\n" +
                                "NUL=" + (m_folder / "gone.txt") + "\r\n" +
                                "NUL=\r\n" +
                                moved + "=" + b + "\r\n" +
                                Short(longTarget) + "=" + Short(longSource) + "\r\n" +
                                "[Other]\r\n" +
                                "NUL=" + late + "\r\n" +
                                "[Rename]\r\n" +
                                "NUL=" + late + "\r\n");

    // The order is that of the lines. The line on gone.txt yields nothing, but "NUL=" stays
    // visible as an entry with an error. Whether a target exists decides between actionRename and
    // actionReplace: moved.txt is not there, the long target is. Short paths come back in their
    // long form.
    std::vector<Operation> expected = {
        {old, "", actionDelete},
        {a, "", actionDelete},
        {dir, "", actionDelete},
        {"NUL=", "", actionDelete, ERROR_NOT_SUPPORTED},
        {b, moved, actionRename},
        {longSource, longTarget, actionReplace},
    };
    EXPECT_EQ(Read(LoadPendingEntries), expected);
}

// The store hands out every line as it stands, also one whose source has gone; what the program makes of them is
// the loader's. A line it is told to keep stays at the clearing.
TEST_F(WininitStoreTest, StoreReadsEveryLineAndKeepsInTheSectionWhatItIsToldTo)
{
    std::string a = MakeFile("a.txt"), gone = m_folder / "gone.txt", moved = m_folder / "moved.txt";
    // One line whose source is missing, one usable move and one without a source: the loader would
    // treat the three differently, while the store must return them all.
    ts::WriteFile(m_strIni, "[Rename]\r\nNUL=" + gone + "\r\n" + moved + "=" + a + "\r\nNUL=\r\n");

    CPendingPairs pairs;
    ASSERT_EQ(ReadWininitRenames(pairs), 0u);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].source, gone);
    // The key NUL is given as an empty target with bTargetRead false, which tells a delete from a
    // line that names a real target.
    EXPECT_EQ(pairs[0].target, "");
    EXPECT_FALSE(pairs[0].bTargetRead);
    EXPECT_EQ(pairs[1].source, a);
    EXPECT_EQ(pairs[1].target, moved);
    EXPECT_TRUE(pairs[1].bTargetRead);
    EXPECT_EQ(pairs[2].dwKeptError, kUnknownPendingForm);
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        EXPECT_EQ(pairs[i].nMark, replaceExisting) << "the system replaces an existing target of a line";
        // The id is the position of the line in the section, counted from 0. It is what
        // KeepWininitLine takes to name a line.
        EXPECT_EQ(pairs[i].nId, i);
    }

    KeepWininitLine(pairs[1].nId);
    ASSERT_TRUE(BackupWininit()) << GetLastError();
    EXPECT_EQ(ts::ReadFile(m_strIni), "[Rename]\r\n" + moved + "=" + a + "\r\nNUL=\r\n");
}

TEST_F(WininitStoreTest, ReaderCopesWithOddFiles)
{
    std::string a = MakeFile("a.txt"), b = MakeFile("b.txt");
    std::string lines;
    while (lines.size() < 5 * 1024 * 1024)
        lines += "; padding " + std::to_string(lines.size()) + "\r\n";
    const std::vector<Operation> deleteA = {{a, "", actionDelete}};
    // "[Rename]NUL=" is one line with text after the bracket, hence no header and no operation.
    // The padding in the 5 MB section consists of comments, so the single delete at its end shows
    // that the section is read to the end and not cut at some buffer size.
    const struct
    {
        const char* pszName;
        std::string content;
        std::vector<Operation> expected;
    } cases[] = {
        {"no line breaks", "[Rename]NUL=" + a, {}},
        {"5 MB without line breaks", std::string(5 * 1024 * 1024, 'x'), {}},
        {"5 MB section", "[Rename]\r\n" + lines + "NUL=" + a + "\r\n", deleteA},
        // A zero byte ends the text of its line.
        {"zero byte in a line", "[Rename]\r\nNUL=" + a + "\0junk\r\nNUL="s + b + "\r\n",
         {{a, "", actionDelete}, {b, "", actionDelete}}},
        {"zero byte in the header", "[Ren\0ame]\r\nNUL="s + a + "\r\n", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        ts::WriteFile(m_strIni, c.content);
        EXPECT_EQ(Read(LoadPendingEntries), c.expected);
        // Loading must not change the file. The comparison is wrapped in a bool to keep the large
        // contents out of the failure output.
        EXPECT_TRUE(ts::ReadFile(m_strIni) == c.content);
    }
}

// Clearing takes off the section only what this process read or wrote: a line that another run added meanwhile, and
// every other section, stay. The backup is the whole file as it was.
TEST_F(WininitStoreTest, ClearingTakesOffOnlyWhatThisProcessReadOrWrote)
{
    std::string loaded = MakeFile("loaded.txt"), written = MakeFile("written.txt"), added = MakeFile("added.txt");
    ts::WriteFile(m_strIni, "[Other]\r\nx=1\r\n[Rename]\r\nNUL=" + loaded + "\r\n");
    // An earlier backup is put there to show that the clearing replaces it.
    ts::WriteFile(m_strBak, "older backup");
    // Reading is not just a check here: it makes the line on loaded.txt one that this process may
    // take away later. The write that follows does the same for its own line.
    EXPECT_EQ(Read(LoadPendingEntries), (std::vector<Operation>{{loaded, "", actionDelete}}));
    ASSERT_TRUE(WriteWininitRename(written.c_str(), nullptr)) << GetLastError();
    // Another run, which knows nothing of this one's lines.
    ASSERT_EQ(ts::RunAndWait(ts::Quote(ts::HelperPath("wininit_writer.exe")) + " " + ts::Quote(added)), 0u);
    // At this point the section has three lines, loaded, written and added, and the backup must
    // hold all of them. Only the last came from another process, so it is the one left in the
    // file.
    std::string before = ts::ReadFile(m_strIni), after = "[Other]\r\nx=1\r\n[Rename]\r\nNUL=" + Short(added) + "\r\n";

    EXPECT_TRUE(ClearPendingOperations()) << GetLastError();
    EXPECT_EQ(ts::ReadFile(m_strIni), after);
    EXPECT_EQ(ts::ReadFile(m_strBak), before);

    // Nothing of it is this process's now: the file stays, and so does the backup of the first clearing.
    EXPECT_TRUE(ClearPendingOperations()) << GetLastError();
    EXPECT_EQ(ts::ReadFile(m_strIni), after);
    EXPECT_EQ(ts::ReadFile(m_strBak), before);

    // A file left with nothing goes: the restart would make it WININIT.BAK, over the backup.
    std::string only = "[Rename]\r\nNUL=" + loaded + "\r\n";
    ts::WriteFile(m_strIni, only);
    // The line has to be read again to be taken off, as the clearings before have used up what
    // this process had noted.
    EXPECT_EQ(Read(LoadPendingEntries).size(), 1u);
    EXPECT_TRUE(ClearPendingOperations()) << GetLastError();
    EXPECT_FALSE(ts::Exists(m_strIni));
    EXPECT_EQ(ts::ReadFile(m_strBak), only);
    // With no file there is nothing to back up, and the existing backup must not be replaced by an
    // empty one or deleted.
    EXPECT_TRUE(ClearPendingOperations()) << GetLastError();
    EXPECT_EQ(ts::ReadFile(m_strBak), only);
}

// A file that cannot be read or written changes nothing: the reading says why, the clearing fails and its lines
// are still this process's for a later one.
TEST_F(WininitStoreTest, AFileInUseIsNeitherReadAsEmptyNorCleared)
{
    std::string a = MakeFile("a.txt");
    std::string ini = "[Rename]\r\nNUL=" + a + "\r\n";
    ts::WriteFile(m_strIni, ini);
    {
        // The hold lasts to the end of the block, so the checks after it see a file that can be
        // opened again.
        ts::HeldFile held(m_strIni);
        ASSERT_TRUE(held.IsHeld());
        CEntryArray entries;
        // The loader returns its error code instead of leaving it to GetLastError. Were the held
        // file taken for an empty list, a run would report success with the operations still
        // waiting.
        EXPECT_EQ(LoadPendingEntries(entries), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_TRUE(entries.empty());
        // A list that could not be read fails the run as a whole; a.txt must still exist
        // afterwards, which shows that no line was carried out.
        EXPECT_EQ(RunPendingList(FALSE), statusFailed);
    }
    EXPECT_EQ(ts::ReadFile(m_strIni), ini);
    EXPECT_TRUE(ts::Exists(a));

    // This successful read is what the two clearings below depend on; without it neither would
    // have a line to remove.
    EXPECT_EQ(Read(LoadPendingEntries).size(), 1u);
    {
        ts::HeldFile held(m_strIni);
        ASSERT_TRUE(held.IsHeld());
        EXPECT_FALSE(ClearPendingOperations());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(ts::ReadFile(m_strIni), ini);
    // Nothing is loaded again in between. That the line now goes shows that the failed clearing
    // did not forget it.
    EXPECT_TRUE(ClearPendingOperations()) << GetLastError();
    EXPECT_FALSE(ts::Exists(m_strIni));
    EXPECT_EQ(ts::ReadFile(m_strBak), ini);
}

// The reader takes what the profile functions give, in every form they accept; a line they do not give is no
// operation. nLines: how many operations they give (as Wine's do).
TEST_F(WininitStoreTest, ReaderReadsWhatTheProfileFunctionsRead)
{
    std::string a = MakeFile("a.txt"), b = MakeFile("b.txt");
    // "%A" and "%B" are replaced by the paths of the two files. The count is given by hand beside
    // the comparison, because a section that both sides failed to find would otherwise compare as
    // equal and empty.
    const struct
    {
        const char* pszName;
        std::string content;
        size_t nLines;
    } cases[] = {
        {"line feeds", "[Rename]\nNUL=%A\nNUL=%B\n", 2},
        {"carriage returns", "[Rename]\rNUL=%A\rNUL=%B", 2},
        {"indented header followed by a blank", "\t [Rename] \r\n\r\nNUL=%A\r\n", 1},
        {"blanks inside the brackets", "[ rename ]\r\nNUL=%A\r\n[Other]\r\nNUL=%B\r\n", 1},
        {"last line without line break", "[Rename]\r\nNUL=%A\r\n  NUL  =  %B", 2},
        {"second section of the name", "[Rename]\r\nNUL=%A\r\n[Other]\r\n[Rename]\r\nNUL=%B\r\n", 1},
        {"empty first section", "[Rename]\r\n[Rename]\r\nNUL=%A\r\n", 0},
        {"bracket without its end", "[Rename]\r\nNUL=%A\r\n[Other\r\nNUL=%B\r\n", 2},
        {"text after the last bracket", "[Rename]x]\r\nNUL=%A\r\n", 0},
        {"UTF-8 mark", "\xEF\xBB\xBF[Rename]\r\nNUL=%A\r\n", 1},
        {"zero byte", "[Rename]\r\nNUL=%A\0junk\r\nNUL=%B\r\n"s, 2},
        {"comment", "[Rename]\r\n;NUL=%A\r\nNUL=%B\r\n", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pszName);
        std::string content = c.content;
        // Replaces until no mark is left. This ends only because the path put in does not contain
        // the mark itself.
        for (size_t i; (i = content.find("%A")) != std::string::npos;)
            content.replace(i, 2, a);
        for (size_t i; (i = content.find("%B")) != std::string::npos;)
            content.replace(i, 2, b);
        ts::WriteFile(m_strIni, content);
        // The expected list is built from what the profile functions return for the same file, not
        // written out by hand. Each of its lines is taken as a delete, which holds because the
        // cases use no key but NUL.
        std::vector<Operation> expected;
        for (const std::string& line : ProfileSection(m_strIni))
        {
            // Whatever follows the first "=" is the source; the profile functions have already
            // removed the blanks around it, as in the case "  NUL  =  %B". A line without "=" is
            // no operation.
            if (line.find('=') != std::string::npos)
                expected.push_back({line.substr(line.find('=') + 1), "", actionDelete});
        }
        EXPECT_EQ(expected.size(), c.nLines);
        EXPECT_EQ(Read(LoadPendingEntries), expected);
    }
}

TEST_F(WininitStoreTest, LoadAndClearUseWininitRatherThanTheRegistry)
{
    ASSERT_FALSE(IsWindowsNT());
    std::string inRegistry = MakeFile("registry.txt"), inIni = MakeFile("ini.txt");
    // The registry list holds pairs of source and target, and the empty second string makes this
    // pair a delete. Both places now hold a valid operation, so the result shows which of them was
    // used.
    std::string list = ts::MultiSz({Nt(inRegistry), ""}), ini = "[Rename]\r\nNUL=" + inIni + "\r\n";
    ts::WriteValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, REG_MULTI_SZ, list);
    ts::WriteFile(m_strIni, ini);

    EXPECT_EQ(Read(LoadPendingEntries), (std::vector<Operation>{{inIni, "", actionDelete}}));

    ClearPendingOperations();
    EXPECT_FALSE(ts::Exists(m_strIni));
    EXPECT_EQ(ts::ReadFile(m_strBak), ini);
    std::string stored, backup;
    // The value must survive untouched and get no backup: clearing acts on the same place that the
    // loading used.
    EXPECT_TRUE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, stored));
    EXPECT_EQ(stored, list);
    EXPECT_FALSE(ts::ReadValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue, backup));
}

// The error that FailingMoveFileEx reports. It is a global because a plain function pointer cannot
// carry data of its own; a test sets it before the call.
DWORD g_dwMoveFileExError = 0;

// Takes the place of MoveFileEx and refuses every request, so a test chooses only the reason.
BOOL WINAPI FailingMoveFileEx(LPCSTR, LPCSTR, DWORD)
{
    SetLastError(g_dwMoveFileExError);
    return FALSE;
}

TEST_F(WininitStoreTest, ScheduleFallsBackToWininitOnlyWhenTheSystemLacksTheCall)
{
    std::string source = MakeFile("Long Source File.txt"), target = MakeFile("Long Target File.txt");
    ts::SystemCallOverride moveFileEx(&CSystemCalls::pfnMoveFileEx, FailingMoveFileEx);

    // A refusal for an ordinary reason has to reach the caller unchanged. Falling back here would
    // report success for an operation the system had turned down.
    g_dwMoveFileExError = ERROR_ACCESS_DENIED;
    EXPECT_FALSE(ScheduleDelayedOperation(source.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(ts::Exists(m_strIni));

    // ERROR_CALL_NOT_IMPLEMENTED is the answer of a system that exports the function without
    // supporting it, which is the case WININIT.INI exists for.
    g_dwMoveFileExError = ERROR_CALL_NOT_IMPLEMENTED;
    EXPECT_TRUE(ScheduleDelayedOperation(source.c_str(), nullptr));
    EXPECT_TRUE(ScheduleDelayedOperation(source.c_str(), target.c_str()));
    EXPECT_EQ(ts::ReadFile(m_strIni), "[Rename]\r\nNUL=" + Short(source) + "\r\n" + Short(target) + "=" +
                                          Short(source) + "\r\n");
    // The fallback replaces the registry list and does not add to it; an operation in both places
    // would be carried out twice.
    for (const std::string& s : ts::ReadPendingPairs())
        EXPECT_EQ(s.find(m_folder.Path()), std::string::npos) << s;
}

// Many registrations of one run reach the file in one write, as the lines that one registration after the other
// would have written, after what stood there; a file that cannot be written fails every one of them.
TEST_F(WininitStoreTest, ARunsRegistrationsReachTheFileTogetherAsOneByOne)
{
    ts::SystemCallOverride moveFileEx(&CSystemCalls::pfnMoveFileEx, FailingMoveFileEx);
    g_dwMoveFileExError = ERROR_CALL_NOT_IMPLEMENTED;
    ts::MakeFolder(m_folder / "folder");
    std::string a = MakeFile("Long Source File.txt"), b = MakeFile("b.txt"), folder = m_folder / "folder";
    // The set covers the different forms of a line: delete of a file, move onto an existing file,
    // delete of a folder and move to a new name. An empty second string stands for no target.
    std::vector<std::pair<std::string, std::string>> operations = {
        {a, ""}, {b, a}, {folder, ""}, {a, m_folder / "new name.txt"}};
    const std::string before = "[Rename]\r\nNUL=C:\\OTHER.TXT\r\n[Other]\r\nx=y\r\n";
    ts::WriteFile(m_strIni, before);
    // No batch exists yet, so each call writes to the file at once. The result serves as the
    // pattern for the batch below.
    for (const auto& operation : operations)
        ASSERT_TRUE(ScheduleDelayedOperation(operation.first.c_str(), operation.second.c_str()));
    std::string oneByOne = ts::ReadFile(m_strIni);
    for (bool bWritable : {true, false})
    {
        SCOPED_TRACE(bWritable ? "written" : "file held");
        ts::WriteFile(m_strIni, before);
        // The hold must come after the file has been reset, which it would otherwise prevent.
        std::unique_ptr<ts::HeldFile> held(bWritable ? nullptr : new ts::HeldFile(m_strIni));
        // While this object exists, ScheduleDelayedOperation collects instead of writing. It
        // therefore returns true even with the file held, and a failure shows only after Write,
        // through GetError.
        CDelayedBatch batch;
        for (const auto& operation : operations)
            ASSERT_TRUE(ScheduleDelayedOperation(operation.first.c_str(), operation.second.c_str()));
        // Looked at only when the file is free, since a held one cannot be read.
        if (bWritable)
        {
            EXPECT_EQ(ts::ReadFile(m_strIni), before) << "nothing before the write";
        }
        batch.Write();
        // The index is the order of registration. There is one write for the whole batch, so its
        // error applies to each operation in it.
        for (size_t i = 0; i < operations.size(); ++i)
            EXPECT_EQ(batch.GetError(i), bWritable ? 0u : static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        held.reset();
        EXPECT_EQ(ts::ReadFile(m_strIni), bWritable ? oneByOne : before);
    }
}

TEST_F(WininitStoreTest, ProcessListKeepsALineOnWhatAnEarlierLineCreates)
{
    // Wine never answers ERROR_CALL_NOT_IMPLEMENTED, so a registration reaches WININIT.INI only through the seam.
    ts::SystemCallOverride moveFileEx(&CSystemCalls::pfnMoveFileEx, FailingMoveFileEx);
    g_dwMoveFileExError = ERROR_CALL_NOT_IMPLEMENTED;
    for (bool bHeld : {false, true})
    {
        SCOPED_TRACE(bHeld ? "first source held" : "all free");
        // Neither second.txt nor third.txt exists at the start: the source of the second line
        // comes into being only when the first is carried out. Judging each line by the disk alone
        // would drop the second as having no source.
        std::string a = MakeFile("first.txt"), b = m_folder / "second.txt", c = m_folder / "third.txt";
        std::string ini = "[Rename]\r\n" + b + "=" + Short(a) + "\r\n" + c + "=" + b + "\r\n";
        ts::WriteFile(m_strIni, ini);
        std::unique_ptr<ts::HeldFile> held;
        if (bHeld)
        {
            held = std::make_unique<ts::HeldFile>(a);
            ASSERT_TRUE(held->IsHeld());
        }

        // With first.txt held, its move is put off, and the second line has to be put off with it.
        // When all is free, both moves happen in one run and the content goes from first.txt by
        // way of second.txt to third.txt.
        EXPECT_EQ(RunPendingList(FALSE), bHeld ? statusDelayed : statusMoved);
        EXPECT_EQ(ts::ReadFile(m_strBak), ini);
        held.reset();
        if (bHeld)
        {
            EXPECT_EQ(ts::ReadFile(m_strIni), ini) << "both lines again, in their order";
            EXPECT_FALSE(ts::Exists(c));
        }
        else
        {
            EXPECT_FALSE(ts::Exists(m_strIni));
            // The text is the name that MakeFile wrote into the first file, so it proves that the
            // content came through both moves.
            EXPECT_EQ(ts::ReadFile(c), "first.txt");
        }
        // The rounds use the same names: a third.txt left from the free round would break the
        // check of the held one that it does not exist.
        DeleteFileA(a.c_str());
        DeleteFileA(c.c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The environment is constructed while the arguments are evaluated, so both WININIT files are
    // saved before any fixture can delete them.
    return ts::RunTestsOnWindows98(argc, argv, new CWininitEnvironment);
}

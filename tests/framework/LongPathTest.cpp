// The wide file layer on real files of the prefix: names the code page may lack, paths past MAX_PATH, and the
// prefix that Windows needs for them (Wine takes long paths without it, so the prefix is checked as text).
#include "framework/LongPath.h"
#include "framework/Path.h"
#include "framework/StdHandle.h"
#include "framework/Strings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// A name of 60 characters: Hangul, Cyrillic, CJK, an emoji and Latin letters with marks, in the program's form
// (escaped where the code page cannot spell them).
std::string LongName(int n)
{
    std::wstring name = L"\xD55C\xAE00\x0414\x0430\x043D\x043D\x044B\x0435\x4E2D\x6587\xD83D\xDE00\x00DCn\x00EF"
                        L"c\x00F6d\x00E9-" + std::to_wstring(n);
    name.resize(60, L'x');
    return NameFromWide(name);
}

// A folder path of at least nLength characters, made level by level.
std::string MakeDeepFolder(const std::string& base, size_t nLength)
{
    std::string path = base;
    for (int n = 0; NameToWide(path).size() < nLength; ++n)
    {
        AppendPathComponent(path, LongName(n).c_str());
        EXPECT_TRUE(CreateDirectoryW(GetLongPathForm(path.c_str()).c_str(), nullptr)) << GetLastError();
    }
    return path;
}

void RemoveDeep(const std::string& path)
{
    CLongFind find;
    for (BOOL bMore = find.FindFirst(path.c_str()); bMore; bMore = find.FindNext())
    {
        if (find.m_strName == "." || find.m_strName == "..")
            continue;
        std::string item = path;
        AppendPathComponent(item, find.m_strName.c_str());
        if (find.m_dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDeep(item);
        else
            LongDeleteFile(item.c_str());
    }
    find.Close();
    LongRemoveDirectory(path.c_str());
}

void MakeFile(const std::string& path, const char* pszData)
{
    HANDLE h = LongCreateFile(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD dwWritten = 0;
    WriteFile(h, pszData, static_cast<DWORD>(strlen(pszData)), &dwWritten, nullptr);
    CloseHandle(h);
}

std::string ReadAll(const std::string& path)
{
    HANDLE h = LongCreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    char sz[256] = "";
    DWORD dwRead = 0;
    ReadFile(h, sz, sizeof(sz) - 1, &dwRead, nullptr);
    CloseHandle(h);
    return std::string(sz, dwRead);
}
} // namespace

TEST(LongPathPrefix, IsAddedOnlyWherePlainFormIsTooLong)
{
    const std::wstring longTail(300, L'a');
    const struct
    {
        std::wstring full;
        std::wstring expected;
    } cases[] = {
        {L"C:\\short\\f.txt", L"C:\\short\\f.txt"},
        {L"C:\\" + longTail, L"\\\\?\\C:\\" + longTail},
        {L"d:\\" + longTail, L"\\\\?\\d:\\" + longTail},
        {L"\\\\server\\share\\" + longTail, L"\\\\?\\UNC\\server\\share\\" + longTail},
        {L"\\\\?\\C:\\" + longTail, L"\\\\?\\C:\\" + longTail},
        {L"\\\\?\\UNC\\server\\share\\" + longTail, L"\\\\?\\UNC\\server\\share\\" + longTail},
        {L"\\\\.\\pipe\\" + longTail, L"\\\\.\\pipe\\" + longTail},
        {L"\\??\\C:\\" + longTail, L"\\??\\C:\\" + longTail},
        // Not full: the prefix would make a relative name the system cannot resolve.
        {L"rel\\" + longTail, L"rel\\" + longTail},
        {std::wstring(kPlainPathLimit - 1, L'b').replace(0, 3, L"C:\\"),
         std::wstring(kPlainPathLimit - 1, L'b').replace(0, 3, L"C:\\")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddLongPathPrefix(c.full), c.expected) << c.full.size();
}

TEST(LongPathPrefix, FollowsTheFullPathSinceThePrefixTurnsNormalisingOff)
{
    const std::string tail(300, 'z');
    EXPECT_EQ(GetLongPathForm(("C:\\a\\.\\b\\..\\" + tail).c_str()), L"\\\\?\\C:\\a\\" + ts::Wide(tail));
    EXPECT_EQ(GetLongPathForm(("C:/a/" + tail).c_str()), L"\\\\?\\C:\\a\\" + ts::Wide(tail));
    EXPECT_EQ(GetLongPathForm("C:\\a\\..\\f.txt"), L"C:\\f.txt");
    EXPECT_EQ(GetLongPathForm(""), L"");

    char szCurrent[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, szCurrent);
    std::wstring relative = GetLongPathForm(tail.c_str());
    EXPECT_EQ(relative.compare(0, 4, L"\\\\?\\"), 0);
    EXPECT_NE(relative.find(ts::Wide(szCurrent)), std::wstring::npos);
}

TEST(NameCodec, KeepsWhatTheCodePageCannotSpellAndShowsItAsQuestionMarks)
{
    const struct
    {
        std::wstring wide;
        bool bEscaped;
    } cases[] = {
        {L"plain.txt", false},
        {L"\xD55C\xAE00\x0414\x4E2D\xD83D\xDE00.txt", GetACP() != CP_UTF8},
        {L"\x4E2D\x6587.txt", GetACP() != CP_UTF8 && GetACP() != 936},
        // A lone surrogate, which NTFS allows and UTF-8 cannot carry.
        {L"a\xD800" L"b", true},
        {L"x\x0001" L"0041", true},
    };
    for (const auto& c : cases)
    {
        std::string name = NameFromWide(c.wide);
        EXPECT_EQ(NameToWide(name), c.wide);
        EXPECT_EQ(HasNameEscape(name.c_str()) != FALSE, c.bEscaped) << name;
        EXPECT_EQ(HasNameEscape(NameForDisplay(name).c_str()), FALSE);
    }
    EXPECT_EQ(NameForDisplay(NameFromWide(L"a\xD800" L"b")), "a?b");
}

TEST(NameComparison, FoldsLettersOutsideAsciiAsTheFileSystemDoes)
{
    const struct
    {
        const char* pszA;
        const char* pszB;
        bool bSame;
    } cases[] = {
        {u8"C:\\x\\Ä.txt", u8"c:\\X\\ä.TXT", true},
        {u8"Σ", u8"σ", true},
        {u8"ДАННЫЕ", u8"данные", true},
        {u8"ＡＢＣ", u8"ａｂｃ", true},
        {u8"中文.txt", u8"中文.TXT", true},
        {u8"Ä.txt", u8"A.txt", false},
        {u8"中文", u8"中丈", false},
        {u8"한글", u8"한굴", false},
    };
    for (const auto& c : cases)
    {
        std::string a = NameFromWide(ts::Utf16(c.pszA)), b = NameFromWide(ts::Utf16(c.pszB));
        EXPECT_EQ(CompareNoCaseMultiByte(a.c_str(), b.c_str()) == 0, c.bSame) << c.pszA << " " << c.pszB;
        EXPECT_EQ(FoldCaseMultiByte(a.c_str()) == FoldCaseMultiByte(b.c_str()), c.bSame) << c.pszA;
    }
    // An escaped unit folds as the letter it stands for.
    std::string upper = NameFromWide(L"\xD800\x03A3"), lower = NameFromWide(L"\xD800\x03C3");
    EXPECT_EQ(CompareNoCaseMultiByte(upper.c_str(), lower.c_str()), 0);
}

TEST(NameComparison, StepsOverWholeUtf8SequencesUnderUtf8)
{
    if (GetACP() != CP_UTF8)
        GTEST_SKIP() << "code page " << GetACP();
    std::string path = ts::Ansi(u8"C:\\中文\\한글😀.txt");
    EXPECT_STREQ(FindFileName(path.c_str()), ts::Ansi(u8"한글😀.txt").c_str());
    std::string cut = ts::Ansi(u8"中文");
    TruncateMultiByte(cut, 4);
    EXPECT_EQ(cut, ts::Ansi(u8"中"));
}

TEST(LongPathFiles, EveryCallReachesAFileWhosePathPassesMaxPath)
{
    ts::TempFolder folder;
    std::string deep = MakeDeepFolder(folder.Path(), 320);
    ASSERT_GE(NameToWide(deep).size(), 320u);
    std::string file = deep, copy = deep, moved = deep;
    AppendPathComponent(file, LongName(90).c_str());
    AppendPathComponent(copy, "copy.txt");
    AppendPathComponent(moved, NameFromWide(L"\x79FB\xB3D9.txt").c_str());

    MakeFile(file, "one");
    DWORD dwAttributes = LongGetFileAttributes(file.c_str());
    ASSERT_NE(dwAttributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(PathExists(file.c_str()));
    EXPECT_TRUE(LongSetFileAttributes(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(LongGetFileAttributes(file.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(LongSetFileAttributes(file.c_str(), FILE_ATTRIBUTE_NORMAL));

    EXPECT_TRUE(LongCopyFile(file.c_str(), copy.c_str(), TRUE)) << GetLastError();
    EXPECT_FALSE(LongCopyFile(file.c_str(), copy.c_str(), TRUE));
    EXPECT_EQ(ReadAll(copy), "one");
    MakeFile(copy, "two");
    EXPECT_TRUE(LongReplaceFile(file.c_str(), copy.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS)) << GetLastError();
    EXPECT_EQ(ReadAll(file), "two");
    EXPECT_FALSE(PathExists(copy.c_str()));

    EXPECT_TRUE(LongMoveFile(file.c_str(), moved.c_str())) << GetLastError();
    EXPECT_TRUE(LongMoveFileEx(moved.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
    std::string full;
    ASSERT_TRUE(GetLongFullPath((deep + "\\.\\x\\..\\" + LongName(90)).c_str(), full));
    EXPECT_EQ(full, file);

    std::set<std::string> names;
    CLongFind find;
    for (BOOL bMore = find.FindFirst(deep.c_str()); bMore; bMore = find.FindNext())
        names.insert(find.m_strName);
    find.Close();
    EXPECT_EQ(names, (std::set<std::string>{".", "..", LongName(90)}));

    EXPECT_TRUE(LongDeleteFile(file.c_str())) << GetLastError();
    EXPECT_FALSE(PathExists(file.c_str()));
    std::string above = deep;
    RemoveFileSpec(above);
    EXPECT_FALSE(LongRemoveDirectory(above.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    RemoveDeep(folder.Path() + "\\" + LongName(0));
    EXPECT_FALSE(PathExists(deep.c_str()));
}

TEST(LongPathFiles, AFolderThatCannotBeListedSaysWhy)
{
    CLongFind find;
    EXPECT_FALSE(find.FindFirst("C:\\no such folder here"));
    DWORD dwError = GetLastError();
    EXPECT_TRUE(dwError == ERROR_PATH_NOT_FOUND || dwError == ERROR_FILE_NOT_FOUND) << dwError;
}

// A file given as the standard error (a batch file's "2> file") gets the code page's bytes: under the UTF-8 setting
// every name whole, under a code page of old a "?" for each unit that it lacks, never the program's escape.
TEST(StdHandle, AFileGetsANameInTheCodePageAndNeverItsEscape)
{
    ts::TempFolder temp;
    std::string path = temp / "err.txt";
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    HANDLE hError = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, hFile);
    BOOL bWritten = WriteStdHandle(STD_ERROR_HANDLE, "Deleted " + NameFromWide(L"\xD55C\xAE00-\xD800.txt") + "\n");
    SetStdHandle(STD_ERROR_HANDLE, hError);
    CloseHandle(hFile);
    EXPECT_TRUE(bWritten);
    std::string name = GetACP() == CP_UTF8 ? "\xED\x95\x9C\xEA\xB8\x80-?.txt" : "??-?.txt";
    EXPECT_EQ(ts::ReadFile(path), "Deleted " + name + "\r\n");
}

// Window-less runs on names that a legacy code page cannot spell and on paths past MAX_PATH, checked on disk
// through the wide calls. Runs under zh_CN.UTF-8 and under C.UTF-8; the build of the program without the
// manifest's code-page setting shows what Windows before 10 version 1903 does with the same names.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::wstring kHangul = L"\xD55C\xAE00\xD83D\xDE00.txt";                                   // 한글😀.txt
const std::wstring kCyrillic = L"\x0414\x0430\x043D\x043D\x044B\x0435";                          // Данные
const std::wstring kMixed = L"\x00DCn\x00EF" L"c\x00F6" L"d\x00E9 \x4E2D\x6587.txt";            // Ünïcödé 中文.txt

std::wstring Long(const std::wstring& path)
{
    return path.size() >= MAX_PATH - 12 ? L"\\\\?\\" + path : path;
}

void MakeFolder(const std::wstring& path)
{
    ASSERT_TRUE(CreateDirectoryW(Long(path).c_str(), nullptr)) << GetLastError();
}

void MakeFile(const std::wstring& path, const std::string& data)
{
    HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD dwWritten = 0;
    WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &dwWritten, nullptr);
    CloseHandle(h);
}

// The file's data, or "<missing>".
std::string Data(const std::wstring& path)
{
    HANDLE h = CreateFileW(Long(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    char sz[256];
    DWORD dwRead = 0;
    ReadFile(h, sz, sizeof(sz), &dwRead, nullptr);
    CloseHandle(h);
    return std::string(sz, dwRead);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(Long(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every path below a folder, sorted, relative to it; folders end in a backslash.
std::vector<std::wstring> Items(const std::wstring& folder, const std::wstring& prefix = L"")
{
    std::vector<std::wstring> items;
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW((Long(folder) + L"\\*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return items;
    do
    {
        std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            items.push_back(prefix + name + L"\\");
            for (const std::wstring& item : Items(folder + L"\\" + name, prefix + name + L"\\"))
                items.push_back(item);
        }
        else
            items.push_back(prefix + name);
    } while (FindNextFileW(hFind, &data));
    FindClose(hFind);
    std::sort(items.begin(), items.end());
    return items;
}

void RemoveAll(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW((Long(folder) + L"\\*").c_str(), &data);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        do
        {
            std::wstring name = data.cFileName, path = folder + L"\\" + name;
            if (name == L"." || name == L"..")
                continue;
            SetFileAttributesW(Long(path).c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveAll(path);
            else
                DeleteFileW(Long(path).c_str());
        } while (FindNextFileW(hFind, &data));
        FindClose(hFind);
    }
    RemoveDirectoryW(Long(folder).c_str());
}

std::wstring QuoteW(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

// Runs an executable of the build tree with a wide command line, as a shell of any code page starts it.
DWORD Run(const std::string& exe, const std::wstring& args)
{
    return ts::RunAndWait(QuoteW(ts::Wide(exe)) + L" " + args);
}

DWORD Trivalen(const std::wstring& args)
{
    return Run(ts::TrivalenExe(), args);
}

DWORD TrivalenSystemCodePage(const std::wstring& args)
{
    return Run(ts::HelperPath("trivalen_syscp.exe"), args);
}

// A folder name of 60 characters outside every legacy code page but UTF-8.
std::wstring Name60(int n)
{
    std::wstring name = kCyrillic + L"-" + kHangul.substr(0, 4) + L"-" + std::to_wstring(n) + L"-";
    name.resize(60, L'\x00E9');
    return name;
}

struct NamesTest : ::testing::Test
{
    NamesTest() : m_root(ts::Wide(m_temp.Path())) {}
    ~NamesTest() override { RemoveAll(m_root + L"\\tree"); }

    // Five levels of 60-character folders below root\tree, a file in each and the deepest path's file returned.
    std::wstring MakeTree()
    {
        std::wstring path = m_root + L"\\tree";
        MakeFolder(path);
        for (int n = 0; n < 5; ++n)
        {
            path += L"\\" + Name60(n);
            MakeFolder(path);
            MakeFile(path + L"\\" + kMixed, "level " + std::to_string(n));
        }
        EXPECT_GT(path.size(), 300u);
        return path + L"\\" + kMixed;
    }

    ts::TempFolder m_temp;
    std::wstring m_root;
};

TEST_F(NamesTest, EachOperationOfTheCommandLineTakesAnyName)
{
    const std::wstring& r = m_root;
    MakeFile(r + L"\\" + kHangul, "delete me");
    MakeFile(r + L"\\" + kMixed, "new");
    MakeFolder(r + L"\\" + kCyrillic);
    MakeFile(r + L"\\" + kCyrillic + L"\\" + kHangul, "old");
    MakeFile(r + L"\\r-" + kHangul, "rename me");
    MakeFile(r + L"\\m-" + kHangul, "move me");
    MakeFolder(r + L"\\F-" + kCyrillic);
    MakeFile(r + L"\\F-" + kCyrillic + L"\\" + kMixed, "in the folder");
    MakeFolder(r + L"\\D-" + kCyrillic);
    MakeFolder(r + L"\\D-" + kCyrillic + L"\\" + kCyrillic);
    MakeFile(r + L"\\D-" + kCyrillic + L"\\" + kCyrillic + L"\\" + kHangul, "deep");

    EXPECT_EQ(Trivalen(QuoteW(r + L"\\" + kHangul)), 5u);
    EXPECT_FALSE(Exists(r + L"\\" + kHangul));
    EXPECT_EQ(Trivalen(QuoteW(r + L"\\" + kMixed) + L" " + QuoteW(r + L"\\" + kCyrillic + L"\\" + kHangul)), 3u);
    EXPECT_EQ(Data(r + L"\\" + kCyrillic + L"\\" + kHangul), "new");
    EXPECT_EQ(Data(r + L"\\" + kMixed), "new");
    EXPECT_EQ(Trivalen(QuoteW(r + L"\\r-" + kHangul) + L" " + QuoteW(r + L"\\" + kMixed + L".renamed")), 4u);
    EXPECT_EQ(Data(r + L"\\" + kMixed + L".renamed"), "rename me");
    EXPECT_EQ(Trivalen(QuoteW(r + L"\\m-" + kHangul) + L" " + QuoteW(r + L"\\" + kCyrillic + L"\\m-" + kHangul)), 4u);
    EXPECT_EQ(Data(r + L"\\" + kCyrillic + L"\\m-" + kHangul), "move me");
    EXPECT_EQ(Trivalen(QuoteW(r + L"\\F-" + kCyrillic) + L" " + QuoteW(r + L"\\" + kCyrillic + L"\\F")), 4u);
    EXPECT_EQ(Data(r + L"\\" + kCyrillic + L"\\F\\" + kMixed), "in the folder");
    EXPECT_EQ(Trivalen(QuoteW(r + L"\\D-" + kCyrillic)), 5u);
    EXPECT_FALSE(Exists(r + L"\\D-" + kCyrillic));
    std::vector<std::wstring> expected = {kCyrillic + L"\\",           kCyrillic + L"\\" + kHangul,
                                          kCyrillic + L"\\F\\",        kCyrillic + L"\\F\\" + kMixed,
                                          kCyrillic + L"\\m-" + kHangul, kMixed,
                                          kMixed + L".renamed"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Items(r), expected);
}

TEST_F(NamesTest, ProcessListRunsPendingPairsOfAnyName)
{
    ts::ClearPendingValues();
    MakeFile(m_root + L"\\" + kHangul, "delete me");
    MakeFile(m_root + L"\\" + kCyrillic, "move me");
    ts::WriteWideValue("PendingFileRenameOperations", REG_MULTI_SZ,
                       ts::WideMultiSz({L"\\??\\" + m_root + L"\\" + kHangul, L"", L"\\??\\" + m_root + L"\\" + kCyrillic,
                                        L"\\??\\" + m_root + L"\\" + kMixed}));
    EXPECT_EQ(Trivalen(L"/processlist"), 5u);
    EXPECT_FALSE(Exists(m_root + L"\\" + kHangul));
    EXPECT_EQ(Data(m_root + L"\\" + kMixed), "move me");
    std::string value;
    EXPECT_FALSE(ts::ReadWideValue("PendingFileRenameOperations", value)) << "nothing is left pending";
    ts::ClearPendingValues();
}

TEST_F(NamesTest, AFileAtA320CharacterPathIsDeletedAndReplaced)
{
    std::wstring folder = m_root + L"\\tree";
    MakeFolder(folder);
    while (folder.size() < 300)
    {
        folder += L"\\" + std::wstring(std::min<size_t>(50, std::max<size_t>(300 - folder.size(), 2) - 1), L'd');
        MakeFolder(folder);
    }
    std::wstring file = folder + L"\\" + std::wstring(319 - folder.size(), L'f');
    ASSERT_EQ(file.size(), 320u);
    MakeFile(file, "old");
    MakeFile(m_root + L"\\new.txt", "new");

    EXPECT_EQ(Trivalen(QuoteW(m_root + L"\\new.txt") + L" " + QuoteW(file)), 3u);
    EXPECT_EQ(Data(file), "new");
    EXPECT_EQ(Items(folder), std::vector<std::wstring>{file.substr(folder.size() + 1)}) << "no temporary copy left";
    EXPECT_EQ(Trivalen(QuoteW(file) + L" " + QuoteW(file + L".moved")), 4u);
    EXPECT_EQ(Data(file + L".moved"), "new");
    EXPECT_EQ(Trivalen(QuoteW(file + L".moved")), 5u);
    EXPECT_FALSE(Exists(file + L".moved"));
}

TEST_F(NamesTest, AFiveLevelTreeOfSuchNamesIsDeletedAtOnce)
{
    MakeTree();
    EXPECT_EQ(Trivalen(QuoteW(m_root + L"\\tree")), 5u);
    EXPECT_FALSE(Exists(m_root + L"\\tree"));
}

TEST_F(NamesTest, WithoutTheCodePageSettingATreeIsStillDeletedWholeButATypedNameIsRefused)
{
    // Item of a folder walk: the names come from the wide listing and never pass the code page.
    MakeTree();
    EXPECT_EQ(TrivalenSystemCodePage(QuoteW(m_root + L"\\tree")), 5u);
    EXPECT_FALSE(Exists(m_root + L"\\tree"));

    // A name on the command line reaches this build as question marks: nothing is touched.
    MakeFile(m_root + L"\\" + kHangul, "kept");
    MakeFile(m_root + L"\\plain.txt", "plain");
    EXPECT_EQ(TrivalenSystemCodePage(QuoteW(m_root + L"\\" + kHangul)), 1u);
    EXPECT_EQ(TrivalenSystemCodePage(QuoteW(m_root + L"\\plain.txt") + L" " + QuoteW(m_root + L"\\" + kHangul)), 1u);
    // The program's own build refuses such a path alike, where a shell handed it over as typed.
    EXPECT_EQ(Trivalen(QuoteW(m_root + L"\\??.txt")), 1u);
    EXPECT_EQ(Trivalen(QuoteW(m_root + L"\\*.txt")), 1u);
    EXPECT_EQ(Data(m_root + L"\\" + kHangul), "kept");
    EXPECT_EQ(Data(m_root + L"\\plain.txt"), "plain");
    EXPECT_EQ(TrivalenSystemCodePage(QuoteW(m_root + L"\\plain.txt")), 5u);

    // Only the arguments are looked at: the program itself may lie in a folder of such a name.
    std::wstring folder = m_root + L"\\" + kCyrillic, copy = folder + L"\\t.exe";
    MakeFolder(folder);
    ASSERT_TRUE(CopyFileW(ts::Wide(ts::HelperPath("trivalen_syscp.exe")).c_str(), copy.c_str(), FALSE));
    MakeFile(m_root + L"\\plain.txt", "plain");
    EXPECT_EQ(ts::RunAndWait(QuoteW(copy) + L" " + QuoteW(m_root + L"\\plain.txt")), 5u);
    EXPECT_FALSE(Exists(m_root + L"\\plain.txt"));
    DeleteFileW(copy.c_str());
}

// The form in which the program carries a name that the code page lacks: U+0001 and the four hex digits of each
// UTF-16 unit.
std::wstring EscapeForm(const std::wstring& name)
{
    std::wstring escaped;
    for (wchar_t c : name)
    {
        wchar_t sz[8];
        swprintf(sz, 8, L"\x01%04X", static_cast<unsigned>(c));
        escaped += c < 0x80 ? std::wstring(1, c) : std::wstring(sz);
    }
    return escaped;
}

std::string Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

ts::CapturedRun Captured(const std::string& exe, const std::wstring& args)
{
    return ts::RunCaptured(QuoteW(ts::Wide(exe)) + L" " + args);
}

// The line on the standard error as "2> file" leaves it: under the UTF-8 setting the name whole, and never the
// program's escape of a name (the code page of old: see the unit tests of WriteStdHandle).
TEST_F(NamesTest, TheReportLineInAFileShowsSuchANameWhole)
{
    const std::wstring file = m_root + L"\\" + kHangul;
    MakeFile(file, "delete me");
    ts::CapturedRun run = Captured(ts::TrivalenExe(), QuoteW(file));
    EXPECT_EQ(run.dwExitCode, 5u);
    EXPECT_NE(run.err.find(Utf8(file)), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x01'), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(file));

    MakeFile(file, "kept");
    // A control character given from outside is shown as one the line cannot spell, not as a name it could stand for.
    run = Captured(ts::HelperPath("trivalen_syscp.exe"), QuoteW(m_root + L"\\" + EscapeForm(kHangul)));
    EXPECT_EQ(run.dwExitCode, 1u);
    EXPECT_NE(run.err.find(m_temp.Path() + "\\?D55C?AE00?D83D?DE00.txt"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x01'), std::string::npos) << run.err;
    EXPECT_EQ(Data(file), "kept");
}

// Given from outside, that form names no file: neither through the command line of either build, nor through the
// pending list, whose pair stays exactly as it was.
TEST_F(NamesTest, TheProgramsEscapeFormFromOutsideNeverReachesTheNameItStandsFor)
{
    const std::wstring held = m_root + L"\\" + kHangul, escaped = m_root + L"\\" + EscapeForm(kHangul);
    MakeFile(held, "kept");
    MakeFile(m_root + L"\\plain.txt", "plain");
    for (auto run : {Trivalen, TrivalenSystemCodePage})
    {
        EXPECT_EQ(run(QuoteW(escaped)), 1u);
        EXPECT_EQ(run(QuoteW(m_root + L"\\plain.txt") + L" " + QuoteW(escaped)), 1u);
    }
    EXPECT_EQ(Data(held), "kept");
    EXPECT_EQ(Data(m_root + L"\\plain.txt"), "plain");

    ts::ClearPendingValues();
    std::string pair = ts::WideMultiSz({L"\\??\\" + escaped, L""});
    ts::WriteWideValue("PendingFileRenameOperations", REG_MULTI_SZ,
                       ts::WideMultiSz({L"\\??\\" + escaped, L"", L"\\??\\" + m_root + L"\\plain.txt", L""}));
    EXPECT_EQ(Trivalen(L"/processlist"), 1u) << "a pair of a form the program does not know fails";
    EXPECT_FALSE(Exists(m_root + L"\\plain.txt"));
    EXPECT_EQ(Data(held), "kept");
    std::string value;
    EXPECT_TRUE(ts::ReadWideValue("PendingFileRenameOperations", value));
    EXPECT_TRUE(value == pair) << ::testing::PrintToString(value);
    ts::ClearPendingValues();
}
} // namespace

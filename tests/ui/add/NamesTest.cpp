// Names outside every legacy code page in the window: dropped from the shell in UTF-16, listed by the system's
// pending list, shown in the rows (read back as UTF-16), run by Apply and written to the log so that Notepad
// shows them. The texts are the program's own string table, so that the test runs in either language.
#include "tests/ui/add/AddSupport.h"

#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"

#include <shellapi.h>

using namespace addtest;

namespace
{
const std::wstring kHangul = L"\xD55C\xAE00\xD83D\xDE00.txt";                             // 한글😀.txt
const std::wstring kCyrillic = L"\x0414\x0430\x043D\x043D\x044B\x0435";                    // Данные
const std::wstring kMixed = L"\x00DCn\x00EF" L"c\x00F6" L"d\x00E9 \x4E2D\x6587.txt";      // Ünïcödé 中文.txt

// A row's column as the list holds it, in UTF-16.
std::wstring ItemTextW(HWND hList, int nItem, int nColumn)
{
    WCHAR sz[1024] = L"";
    LVITEMW item = {};
    item.iSubItem = nColumn;
    item.pszText = sz;
    item.cchTextMax = 1024;
    SendMessageW(hList, LVM_GETITEMTEXTW, nItem, reinterpret_cast<LPARAM>(&item));
    return sz;
}

std::string Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

void MakeFile(const std::wstring& path, const char* pszData)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD dwWritten = 0;
    WriteFile(h, pszData, static_cast<DWORD>(strlen(pszData)), &dwWritten, nullptr);
    CloseHandle(h);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class NamesTest : public AddTest
{
protected:
    std::wstring W(const std::wstring& name) const { return ts::Wide(m_folder.Path()) + L"\\" + name; }
    std::string A(const std::wstring& name) const { return NameFromWide(W(name)); }
    ts::TempFolder m_folder;
};

TEST_F(NamesTest, DroppedNamesReachTheRowsWhole)
{
    CreateDirectoryW(W(kCyrillic).c_str(), nullptr);
    MakeFile(W(kHangul), "hangul");
    MakeFile(W(kMixed), "mixed");
    m_choosers->Folder(A(kCyrillic));
    HDROP hDrop = MakeWideDrop({W(kHangul), W(kMixed)});
    ASSERT_NE(hDrop, nullptr);
    PostMessageA(m_hDlg, WM_DROPFILES, reinterpret_cast<WPARAM>(hDrop), 0);
    ExpectIdle();

    std::vector<EntryInfo> expected = {{A(kHangul), A(kCyrillic + L"\\" + kHangul), actionMove},
                                       {A(kMixed), A(kCyrillic + L"\\" + kMixed), actionMove}};
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(ItemTextW(m_hList, 0, 0), kHangul);
    EXPECT_EQ(ItemTextW(m_hList, 0, 1), W(kCyrillic + L"\\" + kHangul));
    EXPECT_EQ(ItemTextW(m_hList, 1, 0), kMixed);
    std::string tip = Tip(0);
    EXPECT_NE(tip.find(A(kHangul)), std::string::npos) << tip;
    EXPECT_NE(tip.find(A(kCyrillic + L"\\" + kHangul)), std::string::npos) << tip;
}

// Windows before 10 version 1903 hands a name outside the code page to the ANSI calls with "?" in its place; the
// program's UTF-8 setting keeps that from happening here, so the chooser's answer comes through its seam and the
// drop is an ANSI one.
TEST_F(NamesTest, ANameWithQuestionMarksOrTheProgramsEscapeIsRefusedBeforeAnyRowIsMade)
{
    MakeFile(W(L"plain.txt"), "plain");
    std::string spelled = A(L"plain.txt"), unspelled = A(L"??.txt");
    m_choosers->Files(m_folder.Path(), {"plain.txt", "??.txt"});
    Command(ID_ADD_DELETE);
    AcknowledgeMessage(FormatString(LoadStdString(IDS_NAME_NOT_SPELLED).c_str(), unspelled.c_str()), IDI_ERROR);
    ExpectIdle();
    EXPECT_EQ(Entries(), (std::vector<EntryInfo>{{spelled, "", actionDelete}}));

    CreateDirectoryW(W(L"dst").c_str(), nullptr);
    m_choosers->Folder(A(L"dst"));
    HDROP hDrop = MakeDrop({unspelled});
    ASSERT_NE(hDrop, nullptr);
    PostMessageA(m_hDlg, WM_DROPFILES, reinterpret_cast<WPARAM>(hDrop), 0);
    AcknowledgeMessage(FormatString(LoadStdString(IDS_NAME_NOT_SPELLED).c_str(), unspelled.c_str()), IDI_ERROR);
    ExpectIdle();
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_TRUE(Exists(W(L"plain.txt")));

    // The form in which the program carries a name the code page lacks, dropped from outside, names no file.
    MakeFile(W(L"\x00E4.txt"), "kept");
    m_choosers->Folder(A(L"dst"));
    hDrop = MakeDrop({m_folder / (std::string(1, kNameEscape) + "00E4.txt")});
    ASSERT_NE(hDrop, nullptr);
    PostMessageA(m_hDlg, WM_DROPFILES, reinterpret_cast<WPARAM>(hDrop), 0);
    AcknowledgeMessage(LoadStdString(IDS_INVALID_PATH), IDI_ERROR);
    ExpectIdle();
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_TRUE(Exists(W(L"\x00E4.txt")));
}

TEST_F(NamesTest, PendingPairsOfAnyNameAreShownRunByApplyAndLoggedInUtf8)
{
    MakeFile(W(kHangul), "delete me");
    MakeFile(W(kCyrillic), "move me");
    ts::WriteWideValue("PendingFileRenameOperations", REG_MULTI_SZ,
                       ts::WideMultiSz({L"\\??\\" + W(kHangul), L"", L"\\??\\" + W(kCyrillic), L"\\??\\" + W(kMixed)}));
    StartDialog();
    AnswerQuestion(LoadStdString(IDS_PENDING_QUESTION), IDNO);
    ASSERT_EQ(gui::ItemCount(m_hList), 2);
    EXPECT_EQ(ItemTextW(m_hList, 0, 0), kHangul);
    EXPECT_EQ(ItemTextW(m_hList, 0, 1), ts::Wide(LoadStdString(IDS_NO_TARGET)));
    EXPECT_EQ(ItemTextW(m_hList, 1, 0), kCyrillic);
    EXPECT_EQ(ItemTextW(m_hList, 1, 1), W(kMixed));

    gui::Click(Control(IDOK));
    AcknowledgeMessage(FormatString(LoadStdString(IDS_SUMMARY_SUCCEEDED).c_str(), 2), IDI_INFORMATION);
    ExpectIdle();
    EXPECT_FALSE(Exists(W(kHangul)));
    EXPECT_FALSE(Exists(W(kCyrillic)));
    EXPECT_TRUE(Exists(W(kMixed)));

    // The log in UTF-8 behind its byte-order mark, whatever the code page: each path as the file system has it.
    std::string log = ts::ReadFile(LogPath());
    EXPECT_EQ(log.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(log.find("\r\n\r\n" + Utf8(W(kHangul)) + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n\r\n" + Utf8(W(kMixed)) + "\r\n"), std::string::npos) << log;
}
} // namespace

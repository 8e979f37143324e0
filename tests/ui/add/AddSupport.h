#pragma once

// For the tests of adding and editing entries: stand-ins at the seams of the system's file and folder
// choosers, drop handles made as the shell makes them, a second drive letter, and the windows that the
// add and edit commands open.
#include "engine/FileEntry.h"
#include "tests/ui/MainDlgFixture.h"
#include "tests/support/SystemCallOverride.h"

#include <shlobj.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace addtest
{
// The name buffer as the open dialog leaves it: one file as its full path, several as the folder and
// the names, each zero-terminated, with one more zero at the end.
std::string ResultForm(const std::string& folder, const std::vector<std::string>& names);

// What the program handed to a chooser.
struct OpenCall
{
    HWND hOwner = nullptr;
    DWORD dwFlags = 0;
    std::string title;
    std::string filter;  // the zero-separated pairs, up to and including the closing empty string
    DWORD nMaxFile = 0;
    bool bNameEmpty = false;
};

struct BrowseCall
{
    HWND hOwner = nullptr;
    bool bRoot = false;
    bool bDisplayName = false;
    std::string title;
    UINT nFlags = 0;
    BFFCALLBACK pfnCallback = nullptr;
    LPARAM lParam = 0;
};

// Replaces both choosers while it lives. Each call takes the next answer queued for its chooser; when
// none is left the open dialog is cancelled and the browser returns an item that is no file-system folder,
// so that no command can loop for ever on answers that the test did not foresee.
class Choosers
{
public:
    Choosers();
    ~Choosers();
    Choosers(const Choosers&) = delete;
    Choosers& operator=(const Choosers&) = delete;

    // Forgets the answers not taken and the calls seen.
    void Clear();

    void Files(const std::string& folder, const std::vector<std::string>& names);
    void FileBuffer(const std::string& buffer);
    void CancelFiles();

    void Folder(const std::string& path);
    void CancelBrowser();
    void FolderWithoutPath();

    std::vector<OpenCall> OpenCalls() const;
    std::vector<BrowseCall> BrowseCalls() const;

    // For the tests of the system's own dialogs.
    void UseRealOpenDialog();
    void UseRealBrowser();

private:
    std::unique_ptr<ts::SystemCallOverride<decltype(CSystemCalls::pfnGetOpenFileName)>> m_openDialog;
    std::unique_ptr<ts::SystemCallOverride<decltype(CSystemCalls::pfnBrowseForFolder)>> m_browser;
};

// A drop handle as the shell builds it: a DROPFILES block with ANSI names in movable global memory.
HDROP MakeDrop(const std::vector<std::string>& paths);
// The same in UTF-16, as the shell drops.
HDROP MakeWideDrop(const std::vector<std::wstring>& paths);
// A freed global handle reports no size.
bool IsReleased(HDROP hDrop);

// A drive letter of the prefix mapped to a folder (a link in dosdevices), removed with the object.
class MappedDrive
{
public:
    MappedDrive(char chLetter, const std::string& folder);
    ~MappedDrive();
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;
    bool IsMapped() const;
    std::string Root() const { return std::string(1, m_chLetter) + ":\\"; }

private:
    char m_chLetter;
    std::string m_strLink;
};

std::string WindowText(HWND hWnd);
void SetText(HWND hWnd, const std::string& text);
// Top-level dialogs of the UI thread: the open dialog by its title, the folder browser by its tree,
// the update and rename dialogs by their controls.
HWND WaitForOpenDialog(DWORD dwThreadId);
HWND WaitForBrowser(DWORD dwThreadId);
HWND WaitForUpdateDlg(DWORD dwThreadId);
HWND WaitForRenameDlg(DWORD dwThreadId);

// One row's entry as the list holds it.
struct EntryInfo
{
    std::string source;
    std::string target;
    int nAction = 0;
};
bool operator==(const EntryInfo& a, const EntryInfo& b);
std::ostream& operator<<(std::ostream& os, const EntryInfo& entry);

// The main dialog with the choosers replaced, and the steps the tests of this folder share.
class AddTest : public guitest::MainDlgTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    void Command(UINT nId);
    std::vector<EntryInfo> Entries();
    // Waits until the UI thread has handled what was posted and no window but the main dialog is open.
    void ExpectIdle();
    // A message box with its text from the string table (UTF-8 here) and the icon, closed with OK.
    void ExpectMessage(const char* pszUtf8, const char* pszIcon) { AcknowledgeMessage(guitest::Text(pszUtf8), pszIcon); }
    void ExpectQuestion(const char* pszUtf8, int nAnswer) { AnswerQuestion(guitest::Text(pszUtf8), nAnswer); }
    HWND Focus() { return gui::FocusOf(UiThreadId()); }

    std::unique_ptr<Choosers> m_choosers;
};

// Texts of the string table.
extern const char kChooseTarget[];
extern const char kInvalidPath[];
extern const char kIgnoreFiles[];
extern const char kInternalError[];
extern const char kDeleteQuestion[];
extern const char kDifferentDrives9x[];
extern const char kSameSourceTarget[];
extern const char kExtensionQuestion[];
extern const char kOverwriteQuestion[];
extern const char kSourceGone[];
extern const char kChooseFolderToDelete[];
extern const char kChooseFolderToMove[];
extern const char kSameDrive[];
extern const char kNoTarget[];
} // namespace addtest

#pragma once

// The real process dialog on a UI thread of this test program, and real helper processes that load a test
// DLL for it to find.
#include "tests/support/GuiDriver.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace proctest
{
// Listing the processes reads every process's module list through the wine server, which takes seconds, and
// slows down every process that starts meanwhile, while other tests list or start processes too.
const DWORD kListingMs = 60000;

// What proc_user is to do with files and folders, as its command line's words ("open", path, "cd", path, ...).
struct UserArgs
{
    std::vector<std::string> words;
};

// One helper program (tests/helpers/process) that has loaded a DLL, or uses files and folders; ended when the
// object goes if it still runs.
class Loader
{
public:
    // exe: the file name of one of the helpers beside the tests.
    Loader(const std::string& exe, const std::string& dll);
    // exe: proc_user.exe, of either width.
    Loader(const std::string& exe, const UserArgs& user);
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    bool IsReady() const { return m_dwId != 0; }
    DWORD Id() const { return m_dwId; }
    // As the helper itself reported them: "%lu" and "0x%08I64X".
    const std::string& IdText() const { return m_idText; }
    const std::string& Base() const { return m_base; }
    const std::string& ExeName() const { return m_exeName; }
    const std::string& Dll() const { return m_dll; }
    bool IsRunning() const;
    // Waits for the helper to end by itself; its exit code, or ~0u when it still runs.
    DWORD WaitForExit(DWORD dwTimeoutMs);
    void End();

private:
    // Starts the command line, in which the marker's path stands for the empty argument.
    void Start(const std::string& exe, const std::vector<std::string>& args);

    CHandle m_process;
    DWORD m_dwId = 0;
    std::string m_idText;
    std::string m_base;
    std::string m_exeName;
    std::string m_dll;
};

// A row of the process list as the user sees it, with the id that the row keeps as its item data.
struct Row
{
    std::string name;
    std::string id;
    std::string address;
    std::string kind;
    std::string path;
    LPARAM lData = 0;
    int nOverlay = 0;
    bool bSelected = false;
};
bool operator==(const Row& a, const Row& b);
std::ostream& operator<<(std::ostream& os, const Row& row);
std::vector<Row> ReadRows(HWND hList);
// The row that the list must show for a helper that loaded its DLL: its executable's name, id and base, the
// kind and the DLL's path, nothing selected or marked.
Row RowOf(const Loader& loader);
// The row of a helper that uses a path in another way: kind is the text the list shows for it.
Row UseRowOf(const Loader& loader, const std::string& kind, const std::string& path);
// The rows of these helpers in the order in which the system lists their processes, by a walk of our own.
std::vector<Row> RowsInSystemOrder(const std::vector<const Loader*>& loaders);

// The test DLL copied under a new name into a folder, so that every test has a path of its own.
std::string CopyModule(const ts::TempFolder& folder, const std::string& name);

class ProcessDlgTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs CProcessDlg for the path and waits until it shows.
    void Open(const std::string& path);
    // Presses Close and waits for the dialog to end.
    void Close();
    // Ends the dialog whatever it shows.
    void ForceEnd();

    HWND Control(int nId) const { return GetDlgItem(m_hDlg, nId); }
    DWORD UiThreadId() const { return m_ui->Id(); }
    gui::UiThread& Ui() { return *m_ui; }
    // Presses a button and returns once its command has been handled.
    void Press(int nId);
    void ExpectNoMessageBox();

    HWND m_hDlg = nullptr;
    HWND m_hList = nullptr;

private:
    std::unique_ptr<gui::UiThread> m_ui;
};

// The program's texts as this source spells them, in the ANSI code page.
std::string Text(const char* pszUtf8);

// The list's notice: where it goes, the texts it may show, and how it must look.
RECT NoticeRect(HWND hList);
bool RunsUnderWow64();
// What a 32-bit program on 64-bit Windows adds below the rows.
std::string HiddenNotice();
// The empty list's notice when no process uses the path.
std::string NoProcessNotice();
// A helper of the other width, from the test folder of the other build, as Loader takes it.
std::string OtherWidth(const std::string& name);
// The list's client area as it must look from the notice's top down: the text, centred and word-wrapped, in the
// list's own font and the window colours, drawn here on a bitmap of our own.
gui::Capture RenderNotice(HWND hList, const std::string& text);
// Pixels that differ between the two images from row nTop down.
int DifferentPixels(const gui::Capture& a, const gui::Capture& b, int nTop);
int TextPixels(const gui::Capture& image);
// The list shows exactly this notice and nothing else from the notice's top down; otherText is one that it must
// not be mistaken for.
void ExpectNotice(HWND hList, const std::string& text, const std::string& otherText);
} // namespace proctest

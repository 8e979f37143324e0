/*
 * Starts helper processes that keep a DLL, file or folder in use, and runs the process dialog on a
 * thread of its own so that a test can drive it and compare its rows. A Loader takes its id and
 * base address only from a ready marker that checks out; RowOf and UseRowOf build from them the
 * rows to expect of ReadRows. Open, Press and Close work on one dialog at a time through m_ui,
 * m_hDlg and m_hList, which Close and ForceEnd reset.
 */
#include "tests/gui/process/ProcessFixture.h"

#include "process/ProcessDlg.h"
#include "process/Psapi.h"
#include "resource.h"

#include <mbctype.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>

namespace proctest
{
// The empty word keeps the place of the ready marker: Start puts the marker's path there.
Loader::Loader(const std::string& exe, const std::string& dll) : m_exeName(exe), m_dll(dll)
{
    Start(exe, {dll, ""});
}

// The helper takes the marker first, then its lifetime of 120 seconds, then its uses. No user word
// may be empty, since Start would replace it with the marker's path too.
Loader::Loader(const std::string& exe, const UserArgs& user) : m_exeName(exe)
{
    std::vector<std::string> args = {"", "120"};
    args.insert(args.end(), user.words.begin(), user.words.end());
    Start(exe, args);
}

void Loader::Start(const std::string& exe, const std::vector<std::string>& args)
{
    static std::atomic<int> nMarker{0};
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    // Process id and counter keep the names apart: the second loader of process 4321 waits for
    // loader-4321-2.ready.
    std::string marker = std::string(szTemp) + "loader-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++nMarker) + ".ready";
    // A file left by an earlier process of the same id would otherwise be read as this helper's.
    DeleteFileA(marker.c_str());
    std::string cmd = ts::Quote(ts::HelperPath(exe));
    for (const std::string& arg : args)
        cmd += " " + ts::Quote(arg.empty() ? marker : arg);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    {
        ADD_FAILURE() << "cannot start " << cmd << ": error " << GetLastError();
        return;
    }
    CloseHandle(pi.hThread);
    m_hProcess = pi.hProcess;
    // The helper's rename still holds the marker for a moment after it appears, so wait for its text.
    std::string text;
    // A helper that exits, say with 3 because its DLL did not load, ends the wait early.
    gui::WaitFor(
        [&] {
            text = ts::ReadFile(marker);
            return !text.empty() || !IsRunning();
        },
        kListingMs);
    DeleteFileA(marker.c_str());
    char szBase[32] = "";
    unsigned long ulId = 0;
    // "4321 0x00400000" passes if 4321 is the id just started. The base stays text, to be compared
    // as the list shows it; 31 characters and the terminator fill szBase.
    if (sscanf(text.c_str(), "%lu %31s", &ulId, szBase) != 2 || ulId != pi.dwProcessId)
    {
        ADD_FAILURE() << m_exeName << " did not get ready (marker \"" << text << "\", exit code " << WaitForExit(0) << ")";
        End();
        return;
    }
    m_dwId = pi.dwProcessId;
    m_idText = std::to_string(ulId);
    m_base = szBase;
}

Loader::~Loader()
{
    End();
}

bool Loader::IsRunning() const
{
    return m_hProcess != nullptr && WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT;
}

DWORD Loader::WaitForExit(DWORD dwTimeoutMs)
{
    // ~0u, which is 4294967295, stands for no process, one still running, or a failed wait.
    DWORD dwCode = ~0u;
    if (m_hProcess != nullptr && WaitForSingleObject(m_hProcess, dwTimeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(m_hProcess, &dwCode);
    return dwCode;
}

void Loader::End()
{
    if (m_hProcess == nullptr)
        return;
    if (IsRunning())
        TerminateProcess(m_hProcess, 1);
    // TerminateProcess returns before the process is gone, and until then it can still hold the
    // DLL or files that a test wants to delete.
    WaitForSingleObject(m_hProcess, 10000);
    CloseHandle(m_hProcess);
    m_hProcess = nullptr;
}

bool operator==(const Row& a, const Row& b)
{
    return a.name == b.name && a.id == b.id && a.address == b.address && a.kind == b.kind && a.path == b.path &&
           a.lData == b.lData && a.nOverlay == b.nOverlay && a.bSelected == b.bSelected;
}

std::ostream& operator<<(std::ostream& os, const Row& row)
{
    return os << "{" << row.name << ", " << row.id << ", " << row.address << ", " << row.kind << ", " << row.path
              << ", data " << row.lData << ", overlay "
              << row.nOverlay << (row.bSelected ? ", selected}" : "}");
}

std::vector<Row> ReadRows(HWND hList)
{
    std::vector<Row> rows;
    for (int nItem = 0, nCount = gui::ItemCount(hList); nItem < nCount; ++nItem)
    {
        gui::ItemState state = gui::ReadItemState(hList, nItem);
        rows.push_back({gui::ItemText(hList, nItem, 0), gui::ItemText(hList, nItem, 1), gui::ItemText(hList, nItem, 2),
                        gui::ItemText(hList, nItem, 3), gui::ItemText(hList, nItem, 4), state.lParam, state.nOverlay,
                        state.bSelected});
    }
    return rows;
}

Row RowOf(const Loader& loader)
{
    Row row;
    row.name = loader.ExeName();
    row.id = loader.IdText();
    row.address = loader.Base();
    row.kind = Text("已加载");
    row.path = loader.Dll();
    row.lData = static_cast<LPARAM>(loader.Id());
    return row;
}

Row UseRowOf(const Loader& loader, const std::string& kind, const std::string& path)
{
    Row row;
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    row.name = loader.ExeName().substr(loader.ExeName().find_last_of('\\') + 1);
    row.id = loader.IdText();
    row.kind = kind;
    row.path = path;
    row.lData = static_cast<LPARAM>(loader.Id());
    return row;
}

std::vector<Row> RowsInSystemOrder(const std::vector<const Loader*>& loaders)
{
    std::vector<DWORD> ids(4096);
    DWORD cbNeeded = 0;
    EXPECT_TRUE(EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &cbNeeded));
    // cbNeeded counts bytes: 600 of them make 150 ids.
    ids.resize(cbNeeded / sizeof(DWORD));
    std::vector<Row> rows;
    // The system's ids form the outer loop, so the rows follow EnumProcesses and not the order of
    // the argument.
    for (DWORD dwId : ids)
    {
        for (const Loader* pLoader : loaders)
        {
            if (pLoader->Id() == dwId)
                rows.push_back(RowOf(*pLoader));
        }
    }
    EXPECT_EQ(rows.size(), loaders.size()) << "a helper is missing from the system's list";
    return rows;
}

std::string CopyModule(const ts::TempFolder& folder, const std::string& name)
{
    std::string path = folder / name;
    EXPECT_TRUE(CopyFileA(ts::HelperPath("proc_module.dll").c_str(), path.c_str(), FALSE)) << path;
    return path;
}

void ProcessDlgTest::SetUp()
{
    // As the program's start-up does: path comparisons go by the ANSI code page's lead bytes.
    _setmbcp(_MB_CP_ANSI);
}

void ProcessDlgTest::TearDown()
{
    ForceEnd();
}

void ProcessDlgTest::Open(const std::string& path)
{
    ForceEnd();
    m_ui.reset(new gui::UiThread);
    // The path is captured by value because the thread outlives this call.
    m_ui->Start([path] {
        CProcessDlg dlg;
        dlg.m_strPath = path;
        return dlg.DoModal();
    });
    m_hDlg = gui::WaitForDialog(m_ui->Id(), IDC_PROCESS_LIST, kListingMs);
    ASSERT_NE(m_hDlg, nullptr) << "the process dialog did not appear";
    m_hList = Control(IDC_PROCESS_LIST);
    ASSERT_TRUE(m_ui->Sync(kListingMs));
}

void ProcessDlgTest::Close()
{
    gui::Click(Control(IDOK));
    ASSERT_TRUE(m_ui->Join(kListingMs)) << "Close did not close the dialog";
    EXPECT_EQ(m_ui->Result(), IDOK);
    m_ui.reset();
    m_hDlg = m_hList = nullptr;
}

// Ends the dialog in whatever state a test left it; without one it does nothing, so it can follow
// Close. The 60 seconds leave room for twelve blocks of 5.
void ProcessDlgTest::ForceEnd()
{
    if (!m_ui)
        return;
    // Ending processes blocks the dialog for 5 seconds each.
    bool bEnded = gui::WaitFor(
        [this] {
            if (!m_ui->IsRunning())
                return true;
            // Boxes are answered before the dialogs are told to cancel, with No where there is
            // one, so that no such question is agreed to. Closing one window can bring up another,
            // so each round looks afresh until the thread ends.
            for (HWND hBox : gui::MessageBoxes(m_ui->Id()))
                ts::PressButton(hBox, GetDlgItem(hBox, IDNO) ? IDNO : IDOK);
            for (HWND hWnd : gui::Dialogs(m_ui->Id()))
                PostMessageA(hWnd, WM_COMMAND, IDCANCEL, 0);
            return false;
        },
        60000);
    EXPECT_TRUE(bEnded) << "the process dialog could not be ended";
    m_ui->Join();
    m_ui.reset();
    m_hDlg = m_hList = nullptr;
}

void ProcessDlgTest::Press(int nId)
{
    gui::Click(Control(nId));
    ASSERT_TRUE(m_ui->Sync(kListingMs));
}

void ProcessDlgTest::ExpectNoMessageBox()
{
    // Work already queued gets its turn first, since it could still open a box.
    ASSERT_TRUE(m_ui->Sync(kListingMs));
    EXPECT_TRUE(gui::NoMessageBox(m_ui->Id()));
}

std::string Text(const char* pszUtf8)
{
    return ts::Ansi(pszUtf8);
}
} // namespace proctest

/*
 * Drives the real main dialog from the test thread while the dialog runs modally on a UI thread of
 * its own. SetUp records the registry values that tests change and clears them. StartDialog then
 * builds the application object and the thread, and waits for the window. The helpers between wait
 * for boxes, check and answer them, or read registry, log and tooltip. ForceEnd unwinds the
 * dialog, thread and application in that order, and TearDown restores the registry only after
 * that.
 */
#include "tests/ui/MainDlgFixture.h"

#include "engine/PendingRegistry.h"
#include "resource.h"
#include "tests/support/TestThread.h"

#include <mbctype.h>
#include <shlwapi.h>

#include <mutex>

namespace guitest
{
namespace
{
const char kSettingsRoot[] = "Software\\Maruk";
// Lies below kSettingsRoot, so deleting that root in TearDown takes the options with it.
const char kOptionsKey[] = "Software\\Maruk\\Trivalen\\Options";
const char* const kOptionNames[] = {"ShowPath", "Downgrade", "AutoClose"};

// Guards g_protected, because the fake can be called from another thread than the one that fills
// the list.
ts::Mutex g_protectedMutex;
std::vector<std::wstring> g_protected;

BOOL WINAPI FakeSfcIsFileProtected(HANDLE, LPCWSTR pszPath)
{
    std::lock_guard<ts::Mutex> lock(g_protectedMutex);
    for (const std::wstring& path : g_protected)
    {
        // Whole paths are compared without regard to case, but not normalised, so a short name
        // does not match its long form.
        if (lstrcmpiW(path.c_str(), pszPath) == 0)
            return TRUE;
    }
    return FALSE;
}

bool KeyExists(HKEY hRoot, const char* pszKey)
{
    CRegKey key;
    return key.Open(hRoot, pszKey, KEY_READ) == ERROR_SUCCESS;
}

int ReadDword(const char* pszName)
{
    std::string data;
    DWORD dwType = 0;
    if (!ts::ReadValue(HKEY_CURRENT_USER, kOptionsKey, pszName, data, &dwType))
        return -1;
    // A value of the wrong type or size gives -100, not -1, so a comparison of Options cannot take
    // it for an absent value.
    if (dwType != REG_DWORD || data.size() != sizeof(DWORD))
        return -100;
    DWORD dw;
    memcpy(&dw, data.data(), sizeof(dw));
    return static_cast<int>(dw);
}

void WriteDword(const char* pszName, int nValue)
{
    // Any negative number deletes the value, so writing a default Options, with -1 in all three
    // fields, clears every option.
    if (nValue < 0)
    {
        ts::DeleteValue(HKEY_CURRENT_USER, kOptionsKey, pszName);
        return;
    }
    DWORD dw = static_cast<DWORD>(nValue);
    ts::WriteValue(HKEY_CURRENT_USER, kOptionsKey, pszName, REG_DWORD,
                   std::string(reinterpret_cast<const char*>(&dw), sizeof(dw)));
}
} // namespace

bool operator==(const Options& a, const Options& b)
{
    return a.nShowPath == b.nShowPath && a.nDowngrade == b.nDowngrade && a.nAutoClose == b.nAutoClose;
}

std::ostream& operator<<(std::ostream& os, const Options& options)
{
    return os << "{ShowPath " << options.nShowPath << ", Downgrade " << options.nDowngrade << ", AutoClose "
              << options.nAutoClose << "}";
}

void SavedValue::Save()
{
    bExists = ts::ReadValue(hRoot, key.c_str(), name.c_str(), data, &dwType);
}

void SavedValue::Restore() const
{
    if (bExists)
        ts::WriteValue(hRoot, key.c_str(), name.c_str(), dwType, data);
    else
        ts::DeleteValue(hRoot, key.c_str(), name.c_str());
}

std::string Text(const char* pszUtf8)
{
    return ts::Ansi(pszUtf8);
}

std::string FileName(const std::string& path)
{
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string
    // comes back; "C:\a\b.txt" gives "b.txt".
    return path.substr(path.find_last_of('\\') + 1);
}

void MainDlgTest::SetUp()
{
    // As the program's start-up does: path comparisons go by the ANSI code page's lead bytes.
    _setmbcp(_MB_CP_ANSI);
    m_saved = {{HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue},
               {HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingBackupValue}};
    for (const char* pszName : kOptionNames)
        m_saved.push_back({HKEY_CURRENT_USER, kOptionsKey, pszName});
    // The values must be saved before the clearing below, or TearDown would put back the cleared
    // state.
    for (SavedValue& value : m_saved)
        value.Save();
    m_bSettingsKeyExisted = KeyExists(HKEY_CURRENT_USER, kSettingsRoot);
    ts::ClearPendingValues();
    WriteOptions(Options());
    DeleteFileA(LogPath().c_str());
}

void MainDlgTest::TearDown()
{
    // The dialog writes its options when it is destroyed, so it must be gone before the saved
    // values are restored.
    ForceEnd();
    m_protection.reset();
    for (const SavedValue& value : m_saved)
        value.Restore();
    // Restoring an absent value deletes only the value. A key that was not there before the test
    // is removed with its subkeys.
    if (!m_bSettingsKeyExisted)
        SHDeleteKeyA(HKEY_CURRENT_USER, kSettingsRoot);
    DeleteFileA(LogPath().c_str());
}

void MainDlgTest::StartDialog()
{
    ForceEnd();
    m_app.reset(new CWinApp);
    m_app->SetRegistryKey(IDS_REGISTRY_KEY);
    m_ui.reset(new gui::UiThread);
    CWinApp* pApp = m_app.get();
    // The dialog lives on this thread's stack. m_pDlg is set and cleared on the same thread, so a
    // function invoked there finds either a live dialog or null.
    m_ui->Start([this, pApp] {
        CMainDlg dlg;
        pApp->m_pMainWnd = &dlg;
        m_pDlg = &dlg;
        INT_PTR nResult = dlg.DoModal();
        m_pDlg = nullptr;
        pApp->m_pMainWnd = nullptr;
        return nResult;
    });
    m_hDlg = gui::WaitForDialog(m_ui->Id(), IDC_FILELIST);
    // A failed ASSERT leaves only this method; the calling test goes on unless it checks for fatal
    // failures.
    ASSERT_NE(m_hDlg, nullptr) << "the main dialog did not appear";
    m_hList = Control(IDC_FILELIST);
    char szCaption[64] = "";
    GetWindowTextA(m_hDlg, szCaption, sizeof(szCaption));
    ASSERT_STREQ(szCaption, "Trivalen");
    // The load is posted by the dialog's initialisation, so it comes before this.
    ASSERT_TRUE(m_ui->Sync());
}

INT_PTR MainDlgTest::WaitForEnd()
{
    // Also gives -2 when no dialog was started or ForceEnd has already dropped the thread.
    if (!m_ui || !m_ui->Join())
        return -2;
    return m_ui->Result();
}

void MainDlgTest::ForceEnd()
{
    if (!m_ui)
        return;
    if (m_ui->IsRunning())
    {
        // EndDialog cannot finish while a nested box runs its own modal loop, so the polling below
        // closes whatever is still open.
        m_ui->Invoke([this] {
            if (m_pDlg != nullptr)
                m_pDlg->EndDialog(IDCANCEL);
        });
        bool bEnded = gui::WaitFor([this] {
            if (!m_ui->IsRunning())
                return true;
            for (HWND hBox : gui::MessageBoxes(m_ui->Id()))
                ts::PressButton(hBox, GetDlgItem(hBox, IDNO) ? IDNO : GetDlgItem(hBox, IDOK) ? IDOK : IDCANCEL);
            // Any other dialog that a command opened, such as the system's open dialog.
            for (HWND hWnd : gui::Dialogs(m_ui->Id()))
            {
                // The main dialog is left out because IDCANCEL is its Close button, whose handler
                // may ask a question of its own.
                if (hWnd != m_hDlg)
                    PostMessageA(hWnd, WM_COMMAND, IDCANCEL, 0);
            }
            return false;
        });
        EXPECT_TRUE(bEnded) << "the dialog could not be ended";
    }
    m_ui->Join();
    // The thread goes before the application, since its function still writes to pApp after
    // DoModal returns.
    m_ui.reset();
    m_app.reset();
    m_hDlg = m_hList = nullptr;
}

void MainDlgTest::OnDialog(const std::function<void(CMainDlg&)>& fn)
{
    m_ui->Invoke([&] {
        // When the dialog has ended, fn does not run and the caller's variables keep their initial
        // values.
        if (m_pDlg != nullptr)
            fn(*m_pDlg);
    });
}

HWND MainDlgTest::NextBox(gui::BoxInfo& info)
{
    HWND hBox = gui::WaitForMessageBox(m_ui->Id());
    if (hBox != nullptr)
        info = gui::ReadMessageBox(hBox);
    return hBox;
}

void MainDlgTest::AnswerQuestion(const std::string& expectedText, int nButton)
{
    AnswerBox(expectedText, true, IDI_QUESTION, nButton);
}

void MainDlgTest::AcknowledgeMessage(const std::string& expectedText, const char* pszIcon)
{
    AnswerBox(expectedText, false, pszIcon, IDOK);
}

void MainDlgTest::AnswerBox(const std::string& expectedText, bool bQuestion, const char* pszIcon, int nButton)
{
    gui::BoxInfo info;
    HWND hBox = NextBox(info);
    ASSERT_NE(hBox, nullptr) << (bQuestion ? "no question appeared: " : "no message appeared: ") << expectedText;
    // These checks are not fatal, so a box with the wrong text is still answered and does not
    // block the dialog.
    EXPECT_EQ(info.text, expectedText);
    EXPECT_EQ(info.bYesNo, bQuestion);
    EXPECT_EQ(info.hIcon, gui::SystemIcon(pszIcon));
    ASSERT_TRUE(gui::Answer(hBox, nButton));
}

void MainDlgTest::ExpectNoMessageBox()
{
    ASSERT_TRUE(m_ui->Sync());
    EXPECT_TRUE(gui::NoMessageBox(m_ui->Id()));
}

void MainDlgTest::Focus(HWND hControl)
{
    gui::FocusControl(m_hDlg, hControl);
    ASSERT_TRUE(gui::WaitFor([&] { return gui::FocusOf(m_ui->Id()) == hControl; })) << "focus stays elsewhere";
}

bool MainDlgTest::WaitForAcceleratorCommand(UINT nId)
{
    return gui::WaitFor(
        [&] {
            // A handler that opened a modal dialog returns only once that is closed, so each poll
            // cancels such dialogs before looking at the last command.
            for (HWND hWnd : gui::Dialogs(m_ui->Id()))
            {
                if (hWnd != m_hDlg)
                    PostMessageA(hWnd, WM_COMMAND, IDCANCEL, 0);
            }
            std::vector<gui::UiThread::Command> commands = m_ui->AcceleratorCommands();
            return !commands.empty() && commands.back().nId == nId && commands.back().bReturned;
        },
        30000);
}

std::string MainDlgTest::PendingData(const PendingPairs& pairs)
{
    std::vector<std::string> strings;
    for (const auto& pair : pairs)
    {
        strings.push_back("\\??\\" + pair.first);
        strings.push_back(pair.second.empty() ? std::string() : "!\\??\\" + pair.second);
    }
    return ts::MultiSz(strings);
}

void MainDlgTest::WritePending(const PendingPairs& pairs)
{
    ts::WriteValue(HKEY_LOCAL_MACHINE, ts::kSessionManager, kPendingValue, REG_MULTI_SZ, PendingData(pairs));
}

void MainDlgTest::WriteOptions(const Options& options)
{
    WriteDword("ShowPath", options.nShowPath);
    WriteDword("Downgrade", options.nDowngrade);
    WriteDword("AutoClose", options.nAutoClose);
}

Options MainDlgTest::ReadOptions()
{
    Options options;
    options.nShowPath = ReadDword("ShowPath");
    options.nDowngrade = ReadDword("Downgrade");
    options.nAutoClose = ReadDword("AutoClose");
    return options;
}

std::string MainDlgTest::Tip(int nItem)
{
    char szTip[1024] = "";
    NMLVGETINFOTIPA tip = {};
    tip.hdr.hwndFrom = m_hList;
    tip.hdr.idFrom = IDC_FILELIST;
    tip.hdr.code = LVN_GETINFOTIPA;
    tip.pszText = szTip;
    tip.cchTextMax = sizeof(szTip);
    tip.iItem = nItem;
    // SendMessage returns only after the handler has run, so the buffer can live on this stack; it
    // stays empty if nothing is filled in.
    SendMessageA(m_hDlg, WM_NOTIFY, IDC_FILELIST, reinterpret_cast<LPARAM>(&tip));
    return szTip;
}

std::string MainDlgTest::LogPath()
{
    char szExe[MAX_PATH];
    GetModuleFileNameA(nullptr, szExe, MAX_PATH);
    std::string path = szExe;
    // Swaps the last four characters, so "C:\t\gui.exe" gives "C:\t\gui.log"; the program's
    // extension must have three letters.
    return path.substr(0, path.size() - 4) + ".log";
}

std::string MainDlgTest::ReadLog()
{
    std::string log = ts::ReadFile(LogPath());
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(log.substr(0, bom.size()), bom) << "no byte-order mark: " << log;
    if (log.compare(0, bom.size(), bom) == 0)
        log.erase(0, bom.size());
    return ts::Ansi(log.c_str());
}

void MainDlgTest::SetProtected(const std::vector<std::string>& paths)
{
    {
        std::lock_guard<ts::Mutex> lock(g_protectedMutex);
        g_protected.clear();
        for (const std::string& path : paths)
        {
            wchar_t wide[MAX_PATH];
            // The length -1 converts the terminator too, which push_back needs to find the end of
            // the string.
            MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
            g_protected.push_back(wide);
        }
    }
    // The override is installed once; later calls only replace the list that the fake reads.
    if (!m_protection)
        m_protection.reset(new ts::SystemCallOverride(&CSystemCalls::pfnSfcIsFileProtected, FakeSfcIsFileProtected));
}
} // namespace guitest

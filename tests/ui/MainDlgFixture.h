#pragma once

// The real main dialog on a UI thread of its own, with the prefix's real registry and real files, and
// everything that a test changes there put back afterwards.
#include "engine/Protection.h"
#include "framework/App.h"
#include "tests/support/DialogTestAccess.h"
#include "tests/support/GuiDriver.h"
#include "tests/support/SystemCallOverride.h"
#include "tests/support/TestSupport.h"
#include "ui/MainDlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace guitest
{
// The main dialog's questions that many tests answer, as the program shows them under code page 936.
inline const char kPendingQuestion[] =
    "一些文件已被标记为延迟重命名或从系统中取消更正。你确定要从系统列表中移除它们吗？";
inline const char kRemoveQuestion[] = "你确定要从列表中移除选则的文件？ ";
// What the window says when it cannot have the system's pending list, or cannot write it back (with the reason).
inline const char kListBusy[] = "另一个程序正在使用系统的延迟操作列表。什么都没有改变，请稍后再试。";
inline const char kListNoLock[] = "无法锁定系统的延迟操作列表，什么都没有改变。\n\n";
inline const char kListNotCleared[] = "无法从系统列表中移除这些操作，列表保持原样。\n\n";

// Options as REG_DWORD values under the application's settings key; -1 stands for an absent value.
struct Options
{
    int nShowPath = -1;
    int nDowngrade = -1;
    int nAutoClose = -1;
};
bool operator==(const Options& a, const Options& b);
std::ostream& operator<<(std::ostream& os, const Options& options);

// A registry value as it was, so that it can be put back.
struct SavedValue
{
    SavedValue(HKEY hRoot_, std::string key_, std::string name_) : hRoot(hRoot_), key(key_), name(name_) {}
    HKEY hRoot;
    std::string key;
    std::string name;
    bool bExists = false;
    DWORD dwType = 0;
    std::string data;
    void Save();
    void Restore() const;
};

typedef std::vector<std::pair<std::string, std::string>> PendingPairs;

class MainDlgTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the dialog and waits until its start-up load has run or shows its question.
    void StartDialog();
    // Waits for the dialog to end by itself; its modal result, or -2 when it is still running.
    INT_PTR WaitForEnd();
    // Ends the dialog whatever it shows, answering No (or OK) to every box.
    void ForceEnd();

    HWND Control(int nId) const { return GetDlgItem(m_hDlg, nId); }
    DWORD UiThreadId() const { return m_ui->Id(); }
    gui::UiThread& Ui() { return *m_ui; }
    // Runs fn on the UI thread with the dialog object.
    void OnDialog(const std::function<void(CMainDlg&)>& fn);

    // The next box that appears, read.
    HWND NextBox(gui::BoxInfo& info);
    // Waits for a box, checks its text and that it is a Yes/No question, and answers it.
    void AnswerQuestion(const std::string& expectedText, int nButton);
    // Waits for a box with an OK button, checks its text and icon, and closes it.
    void AcknowledgeMessage(const std::string& expectedText, const char* pszIcon);
    // The row's tooltip, as the list asks the dialog for it (Wine's list never does).
    std::string Tip(int nItem);
    // Lets every posted message be handled, then expects no box at all.
    void ExpectNoMessageBox();
    // Moves the keyboard focus to a control of the dialog and waits until it is there.
    void Focus(HWND hControl);
    // Waits until an accelerator's command has reached the dialog and its handler has returned; any other
    // dialog that the handler opens meanwhile is cancelled.
    bool WaitForAcceleratorCommand(UINT nId);

    // Pairs of the system's pending list, written in the system's own form; an empty target is a delete.
    static void WritePending(const PendingPairs& pairs);
    static std::string PendingData(const PendingPairs& pairs);

    static void WriteOptions(const Options& options);
    static Options ReadOptions();
    // The log that Apply writes for this test program.
    static std::string LogPath();
    // The log's text after its UTF-8 byte-order mark (a failure when it lacks one), in the ANSI code page.
    static std::string ReadLog();

    // Makes the protection service report exactly these paths as protected, until the test ends.
    void SetProtected(const std::vector<std::string>& paths);

    HWND m_hDlg = nullptr;
    HWND m_hList = nullptr;
    CMainDlg* m_pDlg = nullptr;  // touched on the UI thread only

private:
    // Waits for a box, checks its text, its buttons (a Yes/No question or an OK) and its icon, and answers it.
    void AnswerBox(const std::string& expectedText, bool bQuestion, const char* pszIcon, int nButton);

    std::unique_ptr<CWinApp> m_app;
    std::unique_ptr<gui::UiThread> m_ui;
    std::vector<SavedValue> m_saved;
    bool m_bSettingsKeyExisted = false;
    std::unique_ptr<ts::SystemCallOverride<decltype(CSystemCalls::pfnSfcIsFileProtected)>> m_protection;
};

// The texts of the program's string table as this source spells them, in the ANSI code page.
std::string Text(const char* pszUtf8);
std::string FileName(const std::string& path);
} // namespace guitest

// Drives trivalen.exe's main window from another process for the benchmarks; times go to stdout in ms.
//   window-driver startup <exe> <rows>   start the program with no arguments and time until the dialog shows
//                                        <rows> rows and question 14 (rows 0: until it has settled with an
//                                        empty list); answer No, close it, check the pending list is kept
//   window-driver apply <exe> <rows>     start it over <rows> pending deletes, answer 14 No, time Apply up to
//                                        its summary, which must report <rows> files, then close it
//   window-driver run <command line>     time a process from its start to its end; its exit code is ours
//   window-driver pending-deletes <folder> <count>  list f0000.txt ... of the folder, which must exist, as
//                                        pending deletes
//   window-driver pending-clear          remove the pending list and its backup
//   window-driver unmanaged <exe name> <on|off>  that program's windows out of the window manager's hands
// Every wait is bounded (WINDOW_DRIVER_TIMEOUT_MS, default 600 000); a program still running when the driver
// gives up is terminated.
#include "bench/PendingValue.h"

#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const DWORD kReplyMs = 10000;
// Every poll costs the server a few requests, as does the program's own work, so polls are spaced out.
const DWORD kPollMs = 2;
const UINT kIdList = 1000;
const UINT kIdMessageText = 0xFFFF;
const UINT kQuestionPending = 14;
const UINT kQuestionQuit = 10;
const UINT kSummarySucceeded = 9;

LARGE_INTEGER g_frequency;
DWORD g_dwTimeoutMs = 600000;

double NowMs()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(g_frequency.QuadPart);
}

bool Fail(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    fputs("window-driver: ", stderr);
    vfprintf(stderr, pszFormat, args);
    fputc('\n', stderr);
    va_end(args);
    return false;
}

std::wstring Widen(const char* psz)
{
    int n = MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
    std::wstring text(n > 1 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_ACP, 0, psz, -1, &text[0], n);
    return text;
}

std::string Narrow(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(n > 1 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], n, nullptr, nullptr);
    return result;
}

// The program's own texts, so that its boxes are recognised by what they say.
class CStrings
{
public:
    explicit CStrings(const char* pszExe)
        : m_hModule(LoadLibraryExW(Widen(pszExe).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    ~CStrings()
    {
        if (m_hModule != nullptr)
            FreeLibrary(m_hModule);
    }
    CStrings(const CStrings&) = delete;
    CStrings& operator=(const CStrings&) = delete;

    bool IsLoaded() const { return m_hModule != nullptr; }
    std::wstring Get(UINT nId) const
    {
        const wchar_t* p = nullptr;
        int n = LoadStringW(m_hModule, nId, reinterpret_cast<wchar_t*>(&p), 0);
        return n > 0 ? std::wstring(p, n) : std::wstring();
    }

private:
    HMODULE m_hModule;
};

bool Ask(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    DWORD_PTR nResult = 0;
    if (!SendMessageTimeoutW(hWnd, uMsg, wParam, lParam, SMTO_NORMAL, kReplyMs, &nResult))
        return false;
    *pResult = static_cast<LRESULT>(nResult);
    return true;
}

std::wstring GetText(HWND hWnd)
{
    wchar_t szText[2048];
    LRESULT nLength = 0;
    if (!Ask(hWnd, WM_GETTEXT, ARRAYSIZE(szText), reinterpret_cast<LPARAM>(szText), &nLength) || nLength < 0 ||
        nLength >= static_cast<LRESULT>(ARRAYSIZE(szText)))
        return std::wstring();
    return std::wstring(szText, static_cast<size_t>(nLength));
}

std::wstring BoxText(HWND hBox)
{
    return GetText(GetDlgItem(hBox, kIdMessageText));
}

int ItemCount(HWND hMain)
{
    LRESULT nCount = -1;
    return Ask(GetDlgItem(hMain, kIdList), LVM_GETITEMCOUNT, 0, 0, &nCount) ? static_cast<int>(nCount) : -1;
}

// The program under measurement, terminated if it is still running when this goes.
class CProgram
{
public:
    CProgram() = default;
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;
    ~CProgram()
    {
        if (m_pi.hProcess == nullptr)
            return;
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
        {
            TerminateProcess(m_pi.hProcess, 99);
            WaitForSingleObject(m_pi.hProcess, kReplyMs);
        }
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }

    bool Start(const std::wstring& commandLine)
    {
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        std::wstring buffer = commandLine;
        if (!CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_pi))
        {
            m_pi = PROCESS_INFORMATION();
            return Fail("cannot start %s (error %lu)", Narrow(commandLine).c_str(), GetLastError());
        }
        return true;
    }

    bool HasEnded() const { return WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0; }

    bool WaitForEnd(DWORD* pdwExitCode = nullptr) const
    {
        if (WaitForSingleObject(m_pi.hProcess, g_dwTimeoutMs) != WAIT_OBJECT_0)
            return Fail("the program did not end within %lu ms", g_dwTimeoutMs);
        if (pdwExitCode != nullptr)
            GetExitCodeProcess(m_pi.hProcess, pdwExitCode);
        return true;
    }

    HANDLE Process() const { return m_pi.hProcess; }

    // The next top-level dialog of this program after hAfter (null: the first), skipping hSkip.
    HWND NextDialog(HWND hAfter, HWND hSkip = nullptr) const
    {
        for (HWND h = FindWindowExW(nullptr, hAfter, L"#32770", nullptr); h != nullptr;
             h = FindWindowExW(nullptr, h, L"#32770", nullptr))
        {
            DWORD dwProcessId = 0;
            if (h != hSkip && GetWindowThreadProcessId(h, &dwProcessId) && dwProcessId == m_pi.dwProcessId)
                return h;
        }
        return nullptr;
    }

    HWND MainDialog() const
    {
        for (HWND h = NextDialog(nullptr); h != nullptr; h = NextDialog(h))
        {
            if (GetDlgItem(h, kIdList) != nullptr)
                return h;
        }
        return nullptr;
    }

    // A shown message box of this program; the main dialog is passed to save the server a question.
    HWND ShownBox(HWND hMain) const
    {
        for (HWND h = NextDialog(nullptr, hMain); h != nullptr; h = NextDialog(h, hMain))
        {
            if (GetDlgItem(h, kIdMessageText) != nullptr && IsWindowVisible(h))
                return h;
        }
        return nullptr;
    }

private:
    PROCESS_INFORMATION m_pi = {};
};

template <typename Predicate> bool WaitUntil(const CProgram& program, Predicate predicate, const char* pszWhat)
{
    double tStart = NowMs();
    for (unsigned nPoll = 0;; ++nPoll)
    {
        if (predicate())
            return true;
        if (nPoll % 50 == 49 && program.HasEnded())
            return Fail("the program ended while waiting for %s", pszWhat);
        if (NowMs() - tStart > g_dwTimeoutMs)
            return Fail("no %s within %lu ms", pszWhat, g_dwTimeoutMs);
        Sleep(kPollMs);
    }
}

bool PressButton(HWND hWnd, UINT nId)
{
    HWND hButton = GetDlgItem(hWnd, nId);
    if (hButton == nullptr)
        return Fail("window %p has no button %u", static_cast<void*>(hWnd), nId);
    return PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(hButton)) != 0;
}

// Answers the box that shows text, then waits until it has gone.
bool Answer(const CProgram& program, HWND hMain, const std::wstring& text, UINT nButton, const char* pszWhat)
{
    HWND hBox = nullptr;
    if (!WaitUntil(program, [&] { return (hBox = program.ShownBox(hMain)) != nullptr; }, pszWhat))
        return false;
    std::wstring shown = BoxText(hBox);
    if (shown != text)
        return Fail("expected %s, the box reads \"%s\"", pszWhat, Narrow(shown).c_str());
    return PressButton(hBox, nButton) && WaitUntil(program, [&] { return !IsWindow(hBox); }, "the box to close");
}

// Returns once the program's thread has taken everything posted to it before, the start-up load included:
// a colour set by a posted message is read back by sent ones, which overtake posted messages.
bool PassQueue(const CProgram& program, HWND hMain)
{
    HWND hList = GetDlgItem(hMain, kIdList);
    LRESULT nColour = 0;
    if (!Ask(hList, LVM_GETTEXTCOLOR, 0, 0, &nColour))
        return Fail("the list does not answer");
    LRESULT nMark = nColour ^ 0x010101;
    if (!PostMessageW(hList, LVM_SETTEXTCOLOR, 0, nMark))
        return Fail("cannot post to the list");
    LRESULT nRead = 0;
    bool bPassed = WaitUntil(program, [&] { return Ask(hList, LVM_GETTEXTCOLOR, 0, 0, &nRead) && nRead == nMark; },
                             "the posted messages to be handled");
    Ask(hList, LVM_SETTEXTCOLOR, 0, nColour, &nRead);
    return bPassed;
}

bool Close(const CProgram& program, HWND hMain, const CStrings* pQuitQuestion)
{
    if (!PressButton(hMain, IDCANCEL))
        return false;
    if (pQuitQuestion != nullptr && !Answer(program, hMain, pQuitQuestion->Get(kQuestionQuit), IDYES, "question 10"))
        return false;
    return program.WaitForEnd();
}

bool WaitForApplyEnabled(const CProgram& program, HWND hMain)
{
    HWND hApply = GetDlgItem(hMain, IDOK);
    return WaitUntil(program, [&] { return IsWindowEnabled(hApply) != FALSE; }, "Apply to be enabled");
}

std::wstring Quote(const char* pszPath)
{
    return L"\"" + Widen(pszPath) + L"\"";
}

// The pending value's type and bytes; false when it is missing.
bool ReadPending(std::string* pData)
{
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return false;
    DWORD dwType = 0, cbData = 0;
    bool bFound = RegQueryValueExA(hKey, kPending, nullptr, &dwType, nullptr, &cbData) == ERROR_SUCCESS;
    std::string data(cbData, '\0');
    if (bFound && cbData > 0)
        bFound = RegQueryValueExA(hKey, kPending, nullptr, &dwType, reinterpret_cast<BYTE*>(&data[0]), &cbData) ==
                 ERROR_SUCCESS;
    RegCloseKey(hKey);
    if (bFound && pData != nullptr)
        *pData = std::to_string(dwType) + ":" + data.substr(0, cbData);
    return bFound;
}

int Startup(const char* pszExe, int nRows)
{
    CStrings strings(pszExe);
    if (!strings.IsLoaded())
        return Fail("cannot read the texts of %s", pszExe), 1;
    std::string pendingBefore;
    bool bPendingBefore = ReadPending(&pendingBefore);
    if (bPendingBefore != (nRows > 0))
        return Fail("%s", nRows > 0 ? "nothing is pending" : "operations are pending"), 1;

    CProgram program;
    double t0 = NowMs();
    if (!program.Start(Quote(pszExe)))
        return 1;
    HWND hMain = nullptr;
    double tShown = 0;
    if (nRows > 0)
    {
        // The load ends with question 14; until then the program answers no message.
        HWND hBox = nullptr;
        if (!WaitUntil(program,
                       [&] {
                           if (hMain == nullptr)
                               hMain = program.MainDialog();
                           return hMain != nullptr && (hBox = program.ShownBox(hMain)) != nullptr &&
                                  IsWindowVisible(hMain);
                       },
                       "question 14"))
            return 1;
        tShown = NowMs();
        std::wstring question = strings.Get(kQuestionPending);
        if (BoxText(hBox) != question)
            return Fail("the first box is not question 14: \"%s\"", Narrow(BoxText(hBox)).c_str()), 1;
    }
    else
    {
        if (!WaitUntil(program, [&] { return (hMain = program.MainDialog()) != nullptr && IsWindowVisible(hMain); },
                       "the dialog"))
            return 1;
        DWORD dwIdle = WaitForInputIdle(program.Process(), g_dwTimeoutMs);
        if (dwIdle != 0)
            return Fail("the program did not become idle (%lu)", dwIdle), 1;
        if (!PassQueue(program, hMain))
            return 1;
        tShown = NowMs();
        if (program.ShownBox(hMain) != nullptr)
            return Fail("a box came up with nothing pending"), 1;
    }
    int nCount = ItemCount(hMain);
    if (nCount != nRows)
        return Fail("the list shows %d rows, not %d", nCount, nRows), 1;
    printf("%.0f\n", tShown - t0);

    if (nRows > 0)
    {
        if (!Answer(program, hMain, strings.Get(kQuestionPending), IDNO, "question 14") ||
            !WaitForApplyEnabled(program, hMain))
            return 1;
    }
    else if (IsWindowEnabled(GetDlgItem(hMain, IDOK)))
        return Fail("Apply is enabled with an empty list"), 1;
    if (!Close(program, hMain, nRows > 0 ? &strings : nullptr))
        return 1;

    std::string pendingAfter;
    if (ReadPending(&pendingAfter) != bPendingBefore || pendingAfter != pendingBefore)
        return Fail("the pending list changed"), 1;
    return 0;
}

int Apply(const char* pszExe, int nRows)
{
    CStrings strings(pszExe);
    if (!strings.IsLoaded())
        return Fail("cannot read the texts of %s", pszExe), 1;
    std::wstring summary = strings.Get(kSummarySucceeded);
    size_t nNumber = summary.find(L"%d");
    if (nNumber == std::wstring::npos)
        return Fail("string %u has no number", kSummarySucceeded), 1;
    summary.replace(nNumber, 2, std::to_wstring(nRows));

    CProgram program;
    HWND hMain = nullptr;
    if (!program.Start(Quote(pszExe)) ||
        !WaitUntil(program, [&] { return (hMain = program.MainDialog()) != nullptr; }, "the dialog") ||
        !Answer(program, hMain, strings.Get(kQuestionPending), IDNO, "question 14") ||
        !WaitForApplyEnabled(program, hMain) || !PassQueue(program, hMain))
        return 1;
    int nCount = ItemCount(hMain);
    if (nCount != nRows)
        return Fail("the list shows %d rows, not %d", nCount, nRows), 1;

    double t0 = NowMs();
    if (!PressButton(hMain, IDOK))
        return 1;
    HWND hBox = nullptr;
    if (!WaitUntil(program, [&] { return (hBox = program.ShownBox(hMain)) != nullptr; }, "the summary"))
        return 1;
    double t1 = NowMs();
    std::wstring text = BoxText(hBox);
    if (text != summary)
        return Fail("the summary reads \"%s\", not \"%s\"", Narrow(text).c_str(), Narrow(summary).c_str()), 1;
    printf("%.0f\n", t1 - t0);

    // Close is enabled again once the log has been written.
    HWND hClose = GetDlgItem(hMain, IDCANCEL);
    if (!PressButton(hBox, IDOK) ||
        !WaitUntil(program, [&] { return IsWindowEnabled(hClose) != FALSE; }, "the end of Apply") ||
        !Close(program, hMain, nullptr))
        return 1;
    if (ReadPending(nullptr))
        return Fail("operations are still pending after Apply"), 1;
    return 0;
}

int Run(int argc, char** argv)
{
    std::wstring commandLine;
    for (int i = 2; i < argc; ++i)
        commandLine += (i > 2 ? L" " : L"") + Widen(argv[i]);
    CProgram program;
    double t0 = NowMs();
    if (!program.Start(commandLine))
        return 1;
    DWORD dwExitCode = 1;
    if (!program.WaitForEnd(&dwExitCode))
        return 1;
    printf("%.0f\n", NowMs() - t0);
    return static_cast<int>(dwExitCode);
}

int SetPendingDeletes(const char* pszFolder, int nCount)
{
    std::string data;
    for (int i = 0; i < nCount; ++i)
    {
        char szPath[MAX_PATH];
        snprintf(szPath, sizeof szPath, "%s\\f%05d.txt", pszFolder, i);
        if (GetFileAttributesA(szPath) == INVALID_FILE_ATTRIBUTES)
            return Fail("%s is missing", szPath), 1;
        data += std::string("\\??\\") + szPath;
        data.append(2, '\0');
    }
    data.push_back('\0');
    return WritePendingValue(data) == ERROR_SUCCESS ? 0 : 1;
}

int ClearPending()
{
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
        return 1;
    RegDeleteValueA(hKey, kPending);
    RegDeleteValueA(hKey, kBackup);
    RegCloseKey(hKey);
    return 0;
}

// Without a window manager Wine waits two seconds for each managed window that goes, every message box
// included; Wine reads the setting when a process starts.
int SetUnmanaged(const char* pszExeName, bool bOn)
{
    std::string appKey = std::string("Software\\Wine\\AppDefaults\\") + pszExeName;
    if (!bOn)
    {
        LONG nError = static_cast<LONG>(SHDeleteKeyA(HKEY_CURRENT_USER, appKey.c_str()));
        // Goes only when no other program is named there.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults");
        return nError == ERROR_SUCCESS || nError == ERROR_FILE_NOT_FOUND ? 0 : 1;
    }
    HKEY hKey;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, (appKey + "\\X11 Driver").c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &hKey, nullptr) != ERROR_SUCCESS)
        return 1;
    LONG nError = RegSetValueExA(hKey, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(hKey);
    return nError == ERROR_SUCCESS ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    QueryPerformanceFrequency(&g_frequency);
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (const char* pszTimeout = getenv("WINDOW_DRIVER_TIMEOUT_MS"))
        g_dwTimeoutMs = static_cast<DWORD>(strtoul(pszTimeout, nullptr, 10));
    if (argc == 4 && strcmp(argv[1], "startup") == 0)
        return Startup(argv[2], atoi(argv[3]));
    if (argc == 4 && strcmp(argv[1], "apply") == 0)
        return Apply(argv[2], atoi(argv[3]));
    if (argc >= 3 && strcmp(argv[1], "run") == 0)
        return Run(argc, argv);
    if (argc == 4 && strcmp(argv[1], "pending-deletes") == 0)
        return SetPendingDeletes(argv[2], atoi(argv[3]));
    if (argc == 2 && strcmp(argv[1], "pending-clear") == 0)
        return ClearPending();
    if (argc == 4 && strcmp(argv[1], "unmanaged") == 0)
        return SetUnmanaged(argv[2], strcmp(argv[3], "on") == 0);
    fprintf(stderr, "usage: window-driver startup|apply <exe> <rows> | run <command line> | pending-deletes <folder> "
                    "<count> | pending-clear | unmanaged <exe name> on|off\n");
    return 2;
}

// What a run of the executable loads, read from the debug events of a run that this test starts as its debugger:
// window-less runs never load the window and shell libraries, which the program delay-loads, and work without them,
// nor the version library unless they read a version; a run with windows loads them all before its first window and
// refuses with its own message when one is missing.
#include "engine/SystemInfo.h"
#include "engine/RunReport.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "resource.h"
#include "tests/support/ProcessWindows.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

using ts::Quote;

namespace
{
const std::initializer_list<const char*> kWindowLibraries = {"user32.dll", "gdi32.dll",   "comctl32.dll", "comdlg32.dll",
                                                             "shell32.dll", "shlwapi.dll", "ole32.dll"};
const DWORD kStatusWx86Breakpoint = 0x4000001F;

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return s;
}

std::string BaseName(const std::string& path)
{
    size_t n = path.find_last_of("\\/");
    return Lower(n == std::string::npos ? path : path.substr(n + 1));
}

// The name of a module that a load event reports: from its file handle, else from the debuggee's own record.
std::string ModuleName(HANDLE hProcess, const LOAD_DLL_DEBUG_INFO& info)
{
    typedef DWORD(WINAPI * PFN_FINAL_PATH)(HANDLE, LPSTR, DWORD, DWORD);
    PFN_FINAL_PATH pfnFinalPath = reinterpret_cast<PFN_FINAL_PATH>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    char szPath[MAX_PATH] = "";
    if (info.hFile != nullptr && pfnFinalPath != nullptr && pfnFinalPath(info.hFile, szPath, MAX_PATH, 0) > 0)
        return BaseName(szPath);
    void* pName = nullptr;
    WCHAR szName[MAX_PATH] = L"";
    SIZE_T nRead = 0;
    if (info.lpImageName == nullptr || !ReadProcessMemory(hProcess, info.lpImageName, &pName, sizeof(pName), &nRead) ||
        pName == nullptr || !ReadProcessMemory(hProcess, pName, szName, sizeof(szName) - sizeof(WCHAR), &nRead))
        return std::string();
    char szAnsi[MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, szName, -1, szAnsi, MAX_PATH, nullptr, nullptr);
    return BaseName(szAnsi);
}

struct CRun
{
    DWORD dwExitCode = ~0u;
    std::set<std::string> modules;
    int nUnnamed = 0;
};

// Runs the executable under test as this process's debuggee and records every module it loads; a window that it
// shows is closed at once.
CRun RunDebugged(const std::string& args)
{
    CRun run;
    std::string cmd = Quote(ts::TrivalenExe()) + args;
    ts::StartOptions options;
    options.dwFlags = DEBUG_ONLY_THIS_PROCESS;
    CHandle process;
    DWORD dwProcessId = 0;
    if (!ts::StartProcess(cmd, process, &dwProcessId, options))
    {
        ADD_FAILURE() << "cannot start " << cmd << " under the debugger: " << GetLastError();
        return run;
    }
    DWORD dwStart = GetTickCount();
    for (bool bEnded = false; !bEnded;)
    {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, 100))
        {
            for (HWND hWnd : ts::VisibleWindowsOf(dwProcessId))
                PostMessageA(hWnd, WM_CLOSE, 0, 0);
            if (GetTickCount() - dwStart > 60000)
            {
                ADD_FAILURE() << "did not end: " << cmd;
                TerminateProcess(process, ~0u);
                dwStart = GetTickCount();
            }
            continue;
        }
        DWORD dwContinue = DBG_CONTINUE;
        switch (event.dwDebugEventCode)
        {
        case CREATE_PROCESS_DEBUG_EVENT:
        {
            CHandle file(event.u.CreateProcessInfo.hFile);
            break;
        }
        case LOAD_DLL_DEBUG_EVENT:
        {
            CHandle file(event.u.LoadDll.hFile);
            std::string name = ModuleName(process, event.u.LoadDll);
            if (name.empty())
                ++run.nUnnamed;
            else
                run.modules.insert(name);
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
        {
            DWORD dwCode = event.u.Exception.ExceptionRecord.ExceptionCode;
            if (dwCode != EXCEPTION_BREAKPOINT && dwCode != kStatusWx86Breakpoint)
                dwContinue = DBG_EXCEPTION_NOT_HANDLED;
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            run.dwExitCode = event.u.ExitProcess.dwExitCode;
            bEnded = true;
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, dwContinue);
    }
    return run;
}

// A copy of a program under a name of its own, for which Wine loads none of the named libraries: Wine reads its
// per-program DLL overrides from the registry when a process starts, and an empty one disables the library, as a
// missing file would. The copy and the settings go with the object.
class CProgramWithout
{
public:
    CProgramWithout(const std::string& program, const std::string& folder, std::initializer_list<const char*> libraries)
        : m_strPath(folder + "\\trv_without.exe"), m_strKey("Software\\Wine\\AppDefaults\\trv_without.exe")
    {
        CopyFileA(program.c_str(), m_strPath.c_str(), FALSE);
        CRegKey key;
        if (key.Create(HKEY_CURRENT_USER, (m_strKey + "\\DllOverrides").c_str(), KEY_SET_VALUE) != ERROR_SUCCESS)
            return;
        for (const char* pszLibrary : libraries)
        {
            std::string name = pszLibrary;
            RegSetValueExA(key, name.substr(0, name.find('.')).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        }
    }
    ~CProgramWithout()
    {
        RegDeleteKeyA(HKEY_CURRENT_USER, (m_strKey + "\\DllOverrides").c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, m_strKey.c_str());
        DeleteFileA(m_strPath.c_str());
    }
    CProgramWithout(const CProgramWithout&) = delete;
    CProgramWithout& operator=(const CProgramWithout&) = delete;

    std::string CommandLine(const std::string& args = "") const { return Quote(m_strPath) + args; }

private:
    std::string m_strPath, m_strKey;
};

// Starts a program with what it writes to its standard output and error handles in a pipe.
class CStartedRun
{
public:
    explicit CStartedRun(const std::string& commandLine)
    {
        SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
        HANDLE hRead = nullptr, hWrite = nullptr;
        if (!CreatePipe(&hRead, &hWrite, &sa, 0))
            return;
        m_read.Attach(hRead);
        CHandle write(hWrite);
        SetHandleInformation(m_read, HANDLE_FLAG_INHERIT, 0);
        ts::StartOptions options;
        options.bInherit = TRUE;
        options.bStdHandles = true;
        options.hOutput = write;
        options.hError = write;
        ts::StartProcess(commandLine, m_process, &m_dwProcessId, options);
    }
    ~CStartedRun()
    {
        if (m_process.IsValid() && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process, ~0u);
    }
    CStartedRun(const CStartedRun&) = delete;
    CStartedRun& operator=(const CStartedRun&) = delete;

    bool IsStarted() const { return m_process.IsValid(); }
    DWORD ProcessId() const { return m_dwProcessId; }
    // The exit code, ~0u when the run does not end in time; then what it wrote.
    DWORD Wait(std::string& output)
    {
        DWORD dwCode = ~0u;
        if (WaitForSingleObject(m_process, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_process, &dwCode);
        char szBuffer[512];
        DWORD dwRead = 0;
        while (dwCode != ~0u && ReadFile(m_read, szBuffer, sizeof(szBuffer), &dwRead, nullptr) && dwRead > 0)
            output.append(szBuffer, dwRead);
        return dwCode;
    }

private:
    CHandle m_read;
    CHandle m_process;
    DWORD m_dwProcessId = 0;
};

std::string MissingText(const char* pszLibrary)
{
    return FormatString(LoadStdString(IDS_LIBRARY_MISSING).c_str(), pszLibrary);
}

// The arguments of a window-less run and the exit code it must end with.
struct WindowLessRun
{
    std::string args;
    DWORD dwExitCode;
};

class Modules : public ::testing::Test
{
protected:
    void SetUp() override { ts::ClearPendingValues(); }
    void TearDown() override { ts::ClearPendingValues(); }

    ts::TempFolder m_temp;
};
} // namespace

TEST_F(Modules, WindowLessRunsLoadNoWindowOrShellLibrary)
{
    ts::MakeFolder(m_temp / "tree");
    ts::MakeFolder(m_temp / "tree\\sub");
    ts::WriteFile(m_temp / "tree\\sub\\f.txt", "f");
    for (const char* pszName : {"del.txt", "old.txt", "source.txt", "target.txt", "held.txt"})
        ts::WriteFile(m_temp / pszName, pszName);
    ts::HeldFile held(m_temp / "held.txt");
    ASSERT_TRUE(held.IsHeld());
    const WindowLessRun cases[] = {
        {" /processlist", 0},
        {" " + Quote(m_temp / "del.txt"), 5},
        {" " + Quote(m_temp / "tree"), 5},
        {" " + Quote(m_temp / "old.txt") + " " + Quote(m_temp / "new.txt"), 4},
        {" " + Quote(m_temp / "source.txt") + " " + Quote(m_temp / "target.txt"), 3},
        {" " + Quote(m_temp / "held.txt"), 6},
        {" " + Quote(m_temp / "missing.txt"), 1},
    };
    for (const WindowLessRun& c : cases)
    {
        CRun run = RunDebugged(c.args);
        EXPECT_EQ(run.dwExitCode, c.dwExitCode) << c.args;
        EXPECT_EQ(run.nUnnamed, 0) << c.args;
        // sfc.dll, loaded at run time at every start, shows that the modules loaded after the start are seen.
        EXPECT_EQ(run.modules.count("sfc.dll"), 1u) << c.args;
        for (const char* pszLibrary : kWindowLibraries)
            EXPECT_EQ(run.modules.count(pszLibrary), 0u) << c.args << " loaded " << pszLibrary;
        // The version library comes with the first version read, which only a replace makes.
        EXPECT_EQ(run.modules.count("version.dll"), c.dwExitCode == 3 ? 1u : 0u) << c.args;
        // The registry's library comes with the program's own first write to the registry, which none of these
        // makes: the pending list is read through ntdll, and a lone registration is the system's MoveFileEx.
        EXPECT_EQ(run.modules.count("advapi32.dll"), 0u) << c.args;
    }
    EXPECT_FALSE(ts::Exists(m_temp / "tree"));
    EXPECT_EQ(ts::ReadFile(m_temp / "target.txt"), "source.txt");
}

TEST_F(Modules, TheWindowLoadsThemAllFirst)
{
    CRun run = RunDebugged("");
    EXPECT_EQ(run.dwExitCode, 0xFFFFFFFFu);
    for (const char* pszLibrary : kWindowLibraries)
        EXPECT_EQ(run.modules.count(pszLibrary), 1u) << pszLibrary;
}

TEST_F(Modules, WindowLessRunsWorkWhereTheLibrariesCannotLoad)
{
    ts::WriteFile(m_temp / "del.txt", "x");
    ts::WriteFile(m_temp / "old.txt", "x");
    const WindowLessRun cases[] = {
        {" /processlist", 0},
        {" " + Quote(m_temp / "del.txt"), 5},
        {" " + Quote(m_temp / "old.txt") + " " + Quote(m_temp / "new.txt"), 4},
        {" " + Quote(m_temp / "old.txt") + " /?", 0},
    };
    CProgramWithout program(ts::TrivalenExe(), m_temp.Path(), kWindowLibraries);
    for (const WindowLessRun& c : cases)
    {
        CStartedRun run(program.CommandLine(c.args));
        ASSERT_TRUE(run.IsStarted());
        std::string output;
        EXPECT_EQ(run.Wait(output), c.dwExitCode) << c.args;
        // The run's line, or the help, written without the window library.
        if (c.args.find("/?") != std::string::npos)
        {
            EXPECT_NE(output.find("/processlist"), std::string::npos) << output;
        }
        else
        {
            std::string end = WithExitCode("", static_cast<int>(c.dwExitCode)) + "\r\n";
            ASSERT_GT(output.size(), end.size()) << c.args;
            EXPECT_EQ(output.substr(output.size() - end.size()), end) << c.args;
        }
    }
    EXPECT_FALSE(ts::Exists(m_temp / "del.txt"));
    EXPECT_TRUE(ts::Exists(m_temp / "new.txt"));
}

// Without the version library a downgrade cannot be told from an upgrade: the replace is refused and touches
// nothing, while what needs no version still works.
TEST_F(Modules, AReplaceWithoutTheVersionLibraryIsRefusedBeforeAnythingIsTouched)
{
    std::string source = m_temp / "source.txt", target = m_temp / "target.txt", del = m_temp / "del.txt";
    ts::WriteFile(source, "new");
    ts::WriteFile(target, "old");
    ts::WriteFile(del, "x");
    CProgramWithout program(ts::TrivalenExe(), m_temp.Path(), {"version.dll"});
    {
        CStartedRun run(program.CommandLine(" " + Quote(source) + " " + Quote(target)));
        ASSERT_TRUE(run.IsStarted());
        std::string output;
        EXPECT_EQ(run.Wait(output), 1u);
        EXPECT_NE(output.find(GetSystemErrorText(ERROR_MOD_NOT_FOUND)), std::string::npos) << output;
    }
    EXPECT_EQ(ts::ReadFile(source), "new");
    EXPECT_EQ(ts::ReadFile(target), "old");
    CStartedRun run(program.CommandLine(" " + Quote(del)));
    ASSERT_TRUE(run.IsStarted());
    std::string output;
    EXPECT_EQ(run.Wait(output), 5u);
    EXPECT_FALSE(ts::Exists(del));
}

TEST_F(Modules, AMissingLibraryIsRefusedBeforeTheWindowWithTheProgramsOwnMessage)
{
    {
        CProgramWithout program(ts::TrivalenExe(), m_temp.Path(), {"comdlg32"});
        CStartedRun run(program.CommandLine());
        ASSERT_TRUE(run.IsStarted());
        HWND hBox = ts::FindMessageBox(run.ProcessId());
        ASSERT_NE(hBox, nullptr);
        EXPECT_EQ(ts::GetMessageBoxText(hBox), MissingText("comdlg32.dll"));
        EXPECT_EQ(ts::VisibleWindowsOf(run.ProcessId()).size(), 1u) << "a window besides the message";
        ts::PressButton(hBox, IDOK);
        std::string output;
        EXPECT_EQ(run.Wait(output), 1u);
    }
    // Without the window library there can be no message box: the text goes to the standard error handle.
    CProgramWithout program(ts::TrivalenExe(), m_temp.Path(), {"user32"});
    CStartedRun run(program.CommandLine());
    ASSERT_TRUE(run.IsStarted());
    std::string output;
    EXPECT_EQ(run.Wait(output), 1u);
    EXPECT_EQ(output, MissingText("user32.dll") + "\r\n");
}

TEST_F(Modules, ACallIntoALibraryThatCannotLoadEndsWithTheReportNotAnException)
{
    for (bool bMissing : {false, true})
    {
        CProgramWithout program(ts::HelperPath("delay_probe.exe"), m_temp.Path(),
                                bMissing ? std::initializer_list<const char*>{"user32"}
                                         : std::initializer_list<const char*>{});
        CStartedRun run(program.CommandLine());
        ASSERT_TRUE(run.IsStarted());
        std::string output;
        EXPECT_EQ(run.Wait(output), bMissing ? 1u : 0u) << bMissing;
        EXPECT_EQ(output, bMissing ? "missing user32.dll\r\n" : "called\r\n") << bMissing;
    }
}

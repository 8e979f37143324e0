/*
 * Surrounds the program under test with what its tests need: throwaway folders, raw registry
 * values, started and captured processes, held files, another process's message boxes, and Linux
 * mounts, links and file flags under Wine. Process starts go through StartWith, and WaitForExit
 * turns a time-out into ~0u. Classes that change the system undo it in their destructors, so a
 * test keeps the object for as long as it needs the effect. Work done by another process is
 * confirmed by a marker file or a polled condition. Registry data travels as raw bytes in
 * std::string, terminators included.
 */
#include "tests/support/TestSupport.h"

#include "tests/support/ProcessWindows.h"

#include "engine/PendingListLock.h"
#include "engine/SystemInfo.h"
#include "framework/Handle.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ts
{
namespace
{
// Atomic, so that folders made on different threads of one process get different numbers.
std::atomic<int> g_nFolder{0};

// Cuts at the last backslash: "C:\a\b.exe" gives "C:\a". A path without one comes back whole,
// because find_last_of then returns npos.
std::string Folder(const std::string& path)
{
    return path.substr(0, path.find_last_of('\\'));
}
} // namespace

// CreateDirectoryA fails for a name that exists, so success means the folder is new. The number
// moves on with each try: process 12 tries trivalen-12-1, then trivalen-12-2.
TempFolder::TempFolder()
{
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    // The system gives a process number again once its process has ended: a folder of that name that an earlier
    // test program could not remove is passed over, never shared.
    for (int nAttempt = 0;; ++nAttempt)
    {
        char szName[64];
        snprintf(szName, sizeof(szName), "trivalen-%lu-%d", GetCurrentProcessId(), ++g_nFolder);
        // GetTempPathA ends its result with a backslash, so the name is appended directly.
        m_strPath = std::string(szTemp) + szName;
        RemoveTree(m_strPath);
        if (CreateDirectoryA(m_strPath.c_str(), nullptr))
            break;
        // The count starts at 0, so the 101st failure ends the search. ADD_FAILURE does not leave
        // the function; the break does.
        if (nAttempt == 100)
        {
            ADD_FAILURE() << "no temporary folder could be made, the last " << m_strPath << ": " << GetLastError();
            break;
        }
    }
}

TempFolder::~TempFolder()
{
    RemoveTree(m_strPath);
    // Wine can neither list nor remove a symbolic link whose target has gone: Linux removes what is left.
    if (GetFileAttributesA(m_strPath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    std::string unixPath = UnixPath(m_strPath);
    // The name test keeps rm -rf away from a path that is not one of these folders, and from the
    // empty string that UnixPath returns outside Wine.
    if (unixPath.find("/trivalen-") != std::string::npos)
        RunAndWait("Z:\\bin\\rm -rf " + Quote(unixPath), 5000);
}

namespace
{
// The framework's owner of a search takes ANSI patterns only.
struct CWideFind
{
    explicit CWideFind(HANDLE h) : hFind(h) {}
    ~CWideFind()
    {
        // A failed FindFirstFileW returns INVALID_HANDLE_VALUE, not null, and there is nothing to
        // close then.
        if (hFind != INVALID_HANDLE_VALUE)
            FindClose(hFind);
    }
    // A copy would close the same search handle a second time.
    CWideFind(const CWideFind&) = delete;
    CWideFind& operator=(const CWideFind&) = delete;
    HANDLE hFind;
};

// Works depth first, since RemoveDirectoryW takes empty folders only. Failures are not reported; a
// caller that must know looks whether the path is still there, as ~TempFolder does.
void RemoveWideTree(const std::wstring& path)
{
    DWORD dwAttributes = GetFileAttributesW(path.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return;
    // DeleteFileW refuses a read-only file, so the attributes are reset first; dwAttributes keeps
    // the old ones for the decisions below.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        DeleteFileW(path.c_str());
        return;
    }
    // A link to a folder is not entered: its listing is that of the target, and the recursion
    // would delete files outside the tree.
    if (!(dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        WIN32_FIND_DATAW data;
        // The search closes at the end of this block, before RemoveDirectoryW, because an open
        // search can keep the folder from going.
        CWideFind find(FindFirstFileW((path + L"\\*").c_str(), &data));
        if (find.hFind != INVALID_HANDLE_VALUE)
        {
            do
            {
                std::wstring name = data.cFileName;
                if (name != L"." && name != L"..")
                    RemoveWideTree(path + L"\\" + name);
            } while (FindNextFileW(find.hFind, &data));
        }
    }
    // A link to a folder goes with DeleteFile under Wine when RemoveDirectory refuses it.
    if (!RemoveDirectoryW(path.c_str()))
        DeleteFileW(path.c_str());
}
} // namespace

void RemoveTree(const std::string& path)
{
    // Through the wide calls and the \\?\ form: a test leaves paths past MAX_PATH, and names the code page cannot
    // spell, which the ANSI calls cannot reach.
    std::wstring wide = Wide(path);
    // Without a buffer the call returns the length with the terminator, or 0 on failure; the extra
    // character keeps the buffer from being empty in that case. For "C:\t" it returns 5, the
    // buffer holds 6, and the second call returns 4.
    std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr) + 1, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (n == 0 || n >= full.size())
        return;
    full.resize(n);
    if (full.compare(0, 4, L"\\\\?\\") == 0)
        RemoveWideTree(full);
    else if (full.compare(0, 2, L"\\\\") == 0)
        RemoveWideTree(L"\\\\?\\UNC\\" + full.substr(2));
    else
        RemoveWideTree(L"\\\\?\\" + full);
}

// The ASSERT macros return from this function only, so the calling test goes on after a failure
// unless it checks for one itself.
void WriteFile(const std::string& path, const std::string& data)
{
    CHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.IsValid()) << path << " error " << GetLastError();
    DWORD dwWritten = 0;
    ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &dwWritten, nullptr);
    ASSERT_EQ(dwWritten, data.size());
}

// A file that cannot be opened gives an empty string, just as an empty file does; Exists tells the
// two apart. Sharing write access lets it read a file that another process still has open for
// writing.
std::string ReadFile(const std::string& path)
{
    CHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return std::string();
    std::string data(GetFileSize(file, nullptr), '\0');
    DWORD dwRead = 0;
    if (!data.empty())
        ::ReadFile(file, &data[0], static_cast<DWORD>(data.size()), &dwRead, nullptr);
    // Keeps only the bytes really read, so a failed or short read leaves no padding of null
    // characters.
    data.resize(dwRead);
    return data;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A folder that is already there is left as it is, and a failure is not reported.
void MakeFolder(const std::string& path)
{
    CreateDirectoryA(path.c_str(), nullptr);
}

std::string TestBinFolder()
{
    char szPath[MAX_PATH];
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    return Folder(szPath);
}

std::string TrivalenExe()
{
    // A test runs against the executable of its own width unless TRIVALEN_EXE names the other one.
    char szName[MAX_PATH];
    // The call returns 0 when the variable is unset and the size needed when it does not fit; both
    // fall back to the name for this test's pointer size, 8 bytes meaning trivalen64.exe.
    DWORD n = GetEnvironmentVariableA("TRIVALEN_EXE", szName, MAX_PATH);
    std::string name = n > 0 && n < MAX_PATH ? szName : sizeof(void*) == 8 ? "trivalen64.exe" : "trivalen.exe";
    // The program lies two levels above the test's folder: for tests in "D:\o\tests\bin" it is
    // looked for in "D:\o".
    return Folder(Folder(TestBinFolder())) + "\\" + name;
}

std::string HelperPath(const std::string& name)
{
    return TestBinFolder() + "\\" + name;
}

// Quotes inside s are not escaped, so s must hold none. RunLinuxShell passes its command through
// here, so shell commands have to use single quotes.
std::string Quote(const std::string& s)
{
    return "\"" + s + "\"";
}

namespace
{
// One body for both character widths: Char and StartupInfo must match the create function passed
// in. On success the caller's process object owns the process handle; on failure neither output is
// touched and GetLastError gives the reason for the last try.
template <typename Char, typename StartupInfo, typename Create>
bool StartWith(std::basic_string<Char> cmd, const Char* pszApplication, CHandle& process, DWORD* pdwProcessId,
               const StartOptions& options, Create create)
{
    StartupInfo si = {};
    si.cb = sizeof(si);
    if (options.bStdHandles)
    {
        // With this flag the handles in si replace the defaults; hStdInput stays null, so the
        // child gets no standard input.
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = options.hOutput;
        si.hStdError = options.hError;
    }
    PROCESS_INFORMATION pi = {};
    // Under load Wine now and then fails a start before the program's own code runs; the error is printed, and a
    // start that a missing or unloadable file refuses is not tried again.
    for (int nTry = 1;; ++nTry)
    {
        // CreateProcessW may write into the command line, so each try gets a fresh copy.
        std::basic_string<Char> line = cmd;
        // The null environment makes the child inherit this process's variables, which is how
        // RunAgainWithWineSetting hands its marker on.
        if (create(pszApplication, &line[0], nullptr, nullptr, options.bInherit, options.dwFlags, nullptr, nullptr,
                   &si, &pi))
            break;
        // Saved at once, since printing may change the last error; it is put back before the
        // function returns false.
        DWORD dwError = GetLastError();
        fprintf(stderr, "process start failed with error %lu (try %d)\n", dwError, nTry);
        if (nTry == 3 || dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND ||
            dwError == ERROR_BAD_EXE_FORMAT)
        {
            SetLastError(dwError);
            return false;
        }
        Sleep(200);
    }
    // Owned only so that it is closed on return; waiting and exit codes need the process handle
    // alone.
    CHandle thread(pi.hThread);
    process.Attach(pi.hProcess);
    if (pdwProcessId != nullptr)
        *pdwProcessId = pi.dwProcessId;
    return true;
}
} // namespace

bool StartProcess(const std::string& commandLine, CHandle& process, DWORD* pdwProcessId, const StartOptions& options)
{
    return StartWith<char, STARTUPINFOA>(commandLine, options.pszApplication, process, pdwProcessId, options,
                                         CreateProcessA);
}

bool StartProcess(const std::wstring& commandLine, CHandle& process, DWORD* pdwProcessId, const StartOptions& options)
{
    // Must live until CreateProcessW has returned, as only a pointer into it is passed on.
    std::wstring application = options.pszApplication ? Wide(options.pszApplication) : std::wstring();
    return StartWith<wchar_t, STARTUPINFOW>(commandLine, options.pszApplication ? application.c_str() : nullptr,
                                            process, pdwProcessId, options, CreateProcessW);
}

// Returns the exit code, or ~0u after ending a process that did not finish in time, so no child
// outlives its test. A process that itself exits with ~0u cannot be told from that.
DWORD WaitForExit(HANDLE hProcess, DWORD dwTimeoutMs)
{
    DWORD dwCode = ~0u;
    if (WaitForSingleObject(hProcess, dwTimeoutMs) != WAIT_OBJECT_0 || !GetExitCodeProcess(hProcess, &dwCode))
    {
        TerminateProcess(hProcess, 1);
        dwCode = ~0u;
    }
    return dwCode;
}

DWORD RunAndWait(const std::string& commandLine, DWORD dwTimeoutMs)
{
    CHandle process;
    if (!StartProcess(commandLine, process))
        return ~0u;
    return WaitForExit(process, dwTimeoutMs);
}

DWORD RunAndWait(const std::wstring& commandLine, DWORD dwTimeoutMs)
{
    CHandle process;
    if (!StartProcess(commandLine, process))
        return ~0u;
    return WaitForExit(process, dwTimeoutMs);
}

DWORD Trivalen(const std::string& args)
{
    return RunAndWait(Quote(TrivalenExe()) + " " + args);
}

CapturedRun RunCaptured(const std::string& commandLine, bool bHandles)
{
    return RunCaptured(Wide(commandLine), bHandles);
}

// The child writes straight into two files, not pipes, so much output cannot block it while this
// side waits. Without bHandles it gets null output handles, and both texts come back empty. An
// exit code of ~0u means it did not start or ran past 60 seconds.
CapturedRun RunCaptured(const std::wstring& commandLine, bool bHandles)
{
    TempFolder folder;
    std::string outPath = folder / "out.txt", errPath = folder / "err.txt";
    // The TRUE makes the file handles inheritable; the child receives them only if bInherit is set
    // as well.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    CapturedRun run = {~0u, "", ""};
    {
        CHandle out(CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        CHandle err(CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        StartOptions options;
        options.bInherit = bHandles;
        options.bStdHandles = true;
        options.hOutput = bHandles ? static_cast<HANDLE>(out) : nullptr;
        options.hError = bHandles ? static_cast<HANDLE>(err) : nullptr;
        CHandle process;
        if (StartProcess(commandLine, process, nullptr, options))
            run.dwExitCode = WaitForExit(process, 60000);
    }
    // The block above has closed this side's file handles by now, and the folder is removed only
    // after both texts are in run.
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

CapturedRun TrivalenCaptured(const std::string& args, bool bHandles)
{
    return RunCaptured(Quote(TrivalenExe()) + " " + args, bHandles);
}

std::string Nt(const std::string& path)
{
    return "\\??\\" + path;
}

// Line ends are cut out wherever they stand, not just at the end, so the text fits on one line. An
// error number the system has no message for gives an empty string.
std::string SystemErrorText(DWORD dwError)
{
    char szText[1024] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, szText,
                   sizeof(szText), nullptr);
    std::string text = szText;
    for (size_t i; (i = text.find("\r\n")) != std::string::npos;)
        text.erase(i, 2);
    return text;
}

// Deletes a leftover of that name, so that the file's later appearance proves that the helper has
// just made it.
std::string NewMarkerPath(const char* pszPrefix)
{
    static std::atomic<int> nMarker{0};
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    std::string marker = std::string(szTemp) + pszPrefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++nMarker) + ".ready";
    DeleteFileA(marker.c_str());
    return marker;
}

HeldFile::HeldFile(const std::string& path, bool bWindow)
{
    // A holder that gave up at once (seen once under a loaded machine, its cause not left behind) is started
    // again, so that a test meets the sharing violation it was written for.
    for (int nAttempt = 0; nAttempt < 3 && !m_process.IsValid(); ++nAttempt)
    {
        if (nAttempt > 0)
            Sleep(200);
        // Start leaves m_process invalid when the holder did not start or gave no sign, and the
        // loop condition relies on that.
        Start(path, bWindow);
    }
    if (!m_process.IsValid())
        ADD_FAILURE() << "no holder could hold " << path;
}

// The holder reports by creating the marker file. The process is kept only if the marker appeared;
// otherwise it is released, so a valid m_process means that the holder has signalled.
void HeldFile::Start(const std::string& path, bool bWindow)
{
    std::string marker = NewMarkerPath("holder");
    std::string cmd = Quote(HelperPath("holder.exe")) + " " + Quote(path) + " " + Quote(marker) + (bWindow ? " window" : "");
    if (!StartProcess(cmd, m_process, &m_dwProcessId))
        return;
    for (int i = 0; i < 400 && !Exists(marker); ++i)
    {
        // Serves as the pause between two looks, 400 times 50 ms or 20 seconds in all, and ends
        // the wait early when the holder exits.
        if (WaitForSingleObject(m_process, 50) == WAIT_OBJECT_0)
            break;
    }
    if (!Exists(marker))
    {
        DWORD dwExit = 0;
        // A holder that still runs but never signalled is printed with 259, STILL_ACTIVE.
        GetExitCodeProcess(m_process, &dwExit);
        fprintf(stderr, "holder of %s did not hold it (exit code %lu)\n", path.c_str(), dwExit);
        Release();
    }
    DeleteFileA(marker.c_str());
}

HeldFile::~HeldFile()
{
    Release();
}

void HeldFile::Release()
{
    if (!m_process.IsValid())
        return;
    TerminateProcess(m_process, 0);
    // TerminateProcess only starts the end of the process; its handles, and with them the hold on
    // the file, are gone once the wait succeeds.
    WaitForSingleObject(m_process, 10000);
    m_process.Close();
}

// Reuses the file holder for a named object: the name goes in the path argument, with "mutex:"
// before it for lockMutex and "event:" for any other blocker.
HeldLock::HeldLock(LockBlocker blocker)
    : HeldFile(std::string(blocker == lockMutex ? "mutex:" : "event:") + "Global\\" + kPendingListMutex)
{
}

WideFile::WideFile(const std::wstring& path) : m_path(path)
{
    // CREATE_NEW fails on an existing file, so m_bMade is set only for a file made here and the
    // destructor deletes no other. The handle closes with the constructor, leaving the file free
    // for the test.
    CHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    m_bMade = file.IsValid();
}

WideFile::~WideFile()
{
    if (m_bMade)
        DeleteFileW(m_path.c_str());
}

const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// Returns the raw bytes of a value, whatever its type, including terminators. The first query asks
// for the size, the second fetches the data. If the key cannot be opened, data is empty and *pType
// is left alone.
bool ReadValue(HKEY hRoot, const char* pszKey, const char* pszName, std::string& data, DWORD* pType)
{
    CRegKey key;
    data.clear();
    if (key.Open(hRoot, pszKey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    DWORD dwType = 0, cbData = 0;
    LONG lResult = RegQueryValueExA(key, pszName, nullptr, &dwType, nullptr, &cbData);
    if (lResult == ERROR_SUCCESS && cbData > 0)
    {
        data.resize(cbData);
        lResult = RegQueryValueExA(key, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&data[0]), &cbData);
        // The value may have become shorter between the two queries, so the size is taken from the
        // second.
        data.resize(cbData);
    }
    if (pType)
        *pType = dwType;
    return lResult == ERROR_SUCCESS;
}

// The bytes are stored as given, so for string types the caller must include the terminator in
// data, as MultiSz does.
void WriteValue(HKEY hRoot, const char* pszKey, const char* pszName, DWORD dwType, const std::string& data)
{
    CRegKey key;
    ASSERT_EQ(key.Create(hRoot, pszKey, KEY_SET_VALUE), ERROR_SUCCESS);
    RegSetValueExA(key, pszName, 0, dwType, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
}

void DeleteValue(HKEY hRoot, const char* pszKey, const char* pszName)
{
    CRegKey key;
    if (key.Open(hRoot, pszKey, KEY_SET_VALUE) == ERROR_SUCCESS)
        RegDeleteValueA(key, pszName);
}

void ClearPendingValues()
{
    DeleteValue(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations");
    DeleteValue(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations.Backup");
}

// Ends each string with a null and the list with one more: {"a", ""} becomes 'a' and three nulls,
// 4 bytes.
std::string MultiSz(const std::vector<std::string>& strings)
{
    std::string data;
    for (const std::string& s : strings)
    {
        data += s;
        data += '\0';
    }
    data += '\0';
    return data;
}

// Unlike a plain REG_MULTI_SZ reader, this keeps an empty string in second place of a pair, where
// it means "delete the source" in the pending rename list. The bytes a,0,0,b,0,c,0,0 give "a", "",
// "b", "c".
std::vector<std::string> SplitMultiSz(const std::string& data)
{
    std::vector<std::string> strings;
    size_t i = 0;
    while (i < data.size())
    {
        size_t nEnd = data.find('\0', i);
        if (nEnd == std::string::npos)
            nEnd = data.size();
        // An empty string ends the list when it is the last null of the data or when it stands
        // where a source belongs. In the example, the null at index 2 follows one string and is
        // kept; the one at index 7 follows four and ends the list.
        if (nEnd == i && (nEnd + 1 >= data.size() || strings.size() % 2 == 0))
            break;
        strings.push_back(data.substr(i, nEnd - i));
        i = nEnd + 1;
    }
    return strings;
}

// As ReadValue, but through the wide calls: string data arrives as UTF-16 bytes without passing
// through the code page. cbData counts bytes, not characters.
bool ReadWideValue(const char* pszName, std::string& data, DWORD* pType)
{
    CRegKey key;
    data.clear();
    if (key.Open(HKEY_LOCAL_MACHINE, kSessionManager, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    std::wstring name = Wide(pszName);
    DWORD dwType = 0, cbData = 0;
    LONG lResult = RegQueryValueExW(key, name.c_str(), nullptr, &dwType, nullptr, &cbData);
    if (lResult == ERROR_SUCCESS && cbData > 0)
    {
        data.resize(cbData);
        lResult = RegQueryValueExW(key, name.c_str(), nullptr, &dwType, reinterpret_cast<BYTE*>(&data[0]), &cbData);
        data.resize(cbData);
    }
    if (pType)
        *pType = dwType;
    return lResult == ERROR_SUCCESS;
}

void WriteWideValue(const char* pszName, DWORD dwType, const std::string& data)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kSessionManager, KEY_SET_VALUE), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, Wide(pszName).c_str(), 0, dwType, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
}

// The wide counterpart of MultiSz, returned as bytes for WriteWideValue: {L"a", L""} gives 4
// characters, 8 bytes.
std::string WideMultiSz(std::initializer_list<std::wstring> strings)
{
    std::wstring data;
    for (const std::wstring& s : strings)
    {
        data += s;
        data += L'\0';
    }
    data += L'\0';
    return std::string(reinterpret_cast<const char*>(data.data()), data.size() * sizeof(wchar_t));
}

// The length is passed explicitly, so embedded nulls are converted too and no terminator is added.
// Empty input gives n = 0 and an empty result.
std::wstring Wide(const std::string& ansi)
{
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], n);
    return wide;
}

// Returns UTF-16 as bytes, without a terminator. The overload for const char* differs: it reads
// UTF-8 and returns a wstring, and a string literal picks that one.
std::string Utf16(const std::string& ansi)
{
    std::wstring wide = Wide(ansi);
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

std::string Narrow(const std::wstring& wide)
{
    int nWide = static_cast<int>(wide.size());
    std::string ansi(WideCharToMultiByte(CP_ACP, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr), '\0');
    if (!ansi.empty())
        WideCharToMultiByte(CP_ACP, 0, wide.data(), nWide, &ansi[0], static_cast<int>(ansi.size()), nullptr, nullptr);
    return ansi;
}

std::vector<std::string> ReadPendingPairs()
{
    std::string data;
    if (!ReadValue(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations", data))
        return {};
    return SplitMultiSz(data);
}

void WritePendingPairs(const std::vector<std::string>& strings)
{
    WriteValue(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations", REG_MULTI_SZ, MultiSz(strings));
}

// Runs meanwhile while the registrar helper is at work, once the marker shows that it has begun.
// The helper's exit code carries its result plus 100, which keeps it apart from ordinary failure
// codes: 105 returns 5, while 1 or a time-out returns ~0u.
DWORD RegisterMeanwhile(const std::string& folder, int nCount, const std::function<void()>& meanwhile)
{
    std::string marker = folder + "\\registering";
    DeleteFileA(marker.c_str());
    std::string cmd = Quote(HelperPath("registrar.exe")) + " " + Quote(folder) + " " + std::to_string(nCount) + " " +
                      Quote(marker);
    CHandle process;
    if (!StartProcess(cmd, process))
        return ~0u;
    // Also ends when the helper exits without a marker, so an early failure cannot hang the test;
    // meanwhile runs in that case too.
    while (!Exists(marker) && WaitForSingleObject(process, 10) == WAIT_TIMEOUT)
        ;
    meanwhile();
    DWORD dwExit = WaitForExit(process, 120000);
    dwExit = dwExit == ~0u || dwExit < 100 ? ~0u : dwExit - 100;
    DeleteFileA(marker.c_str());
    return dwExit;
}

// Builds the list in the form ReadPendingPairs returns: for nCount 2, the paths of r0.txt and
// r1.txt, each followed by an empty target.
std::vector<std::string> RegisteredPairs(const std::string& folder, int nCount)
{
    std::vector<std::string> pairs;
    for (int i = 0; i < nCount; ++i)
    {
        pairs.push_back(Nt(folder + "\\r" + std::to_string(i) + ".txt"));
        pairs.push_back("");
    }
    return pairs;
}

// Looks at least once, even with a time-out of 0. The unsigned subtraction stays right when the
// tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
HWND FindMessageBox(DWORD dwProcessId, DWORD dwTimeoutMs)
{
    DWORD dwStart = GetTickCount();
    do
    {
        for (HWND hWnd : VisibleWindowsOf(dwProcessId))
        {
            if (IsMessageBox(hWnd))
                return hWnd;
        }
        Sleep(20);
    } while (GetTickCount() - dwStart < dwTimeoutMs);
    return nullptr;
}

std::string GetMessageBoxText(HWND hBox)
{
    char szText[4096] = "";
    GetDlgItemTextA(hBox, kMessageBoxTextId, szText, sizeof(szText));
    return szText;
}

// Posted rather than sent, so the caller does not wait for whatever the button sets off in the
// other process.
void PressButton(HWND hBox, int nId)
{
    PostMessageA(hBox, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hBox, nId)));
}

bool operator==(const Operation& a, const Operation& b)
{
    return a.source == b.source && a.target == b.target && a.action == b.action && a.dwKept == b.dwKept;
}

std::ostream& operator<<(std::ostream& os, const Operation& op)
{
    os << "{" << op.source << " -> " << op.target << ", action " << op.action;
    if (op.dwKept != 0)
        os << ", kept " << op.dwKept;
    return os << "}";
}

// Copies the fields out before clear() destroys the entries, so the result stays usable and the
// array is ready for the next step of a test.
std::vector<Operation> TakeOperations(CEntryArray& entries)
{
    std::vector<Operation> ops;
    for (const std::unique_ptr<CFileEntry>& pEntry : entries)
        ops.push_back({pEntry->m_strSource, pEntry->m_strTarget, pEntry->m_nAction, pEntry->m_dwKeptError});
    entries.clear();
    return ops;
}

std::wstring Utf16(const char* pszUtf8)
{
    // A length of -1 makes the call count the terminator as well; the last resize takes it off
    // again.
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(wide.size() - 1);
    return wide;
}

// Goes by way of UTF-16, as there is no direct conversion. A character that the code page lacks is
// replaced, so the result need not convert back to the same text.
std::string Ansi(const char* pszUtf8)
{
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, &wide[0], static_cast<int>(wide.size()));
    std::string ansi(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &ansi[0], static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.resize(ansi.size() - 1);
    return ansi;
}

// Wine keys the setting by the program's file name, so the copy gets a name of its own and other
// runs of the program keep their Windows version. m_strExe is built from m_strName, which must
// therefore be declared first in the class.
NineXCopy::NineXCopy(const TempFolder& folder)
    : m_strName("trivalen98-" + std::to_string(GetCurrentProcessId()) + ".exe"), m_strExe(folder / m_strName)
{
    CopyFileA(TrivalenExe().c_str(), m_strExe.c_str(), FALSE);
    WriteValue(HKEY_CURRENT_USER, ("Software\\Wine\\AppDefaults\\" + m_strName).c_str(), "Version", REG_SZ,
               std::string("win98", 6));
}

NineXCopy::~NineXCopy()
{
    CRegKey appDefaults;
    if (appDefaults.Open(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults", KEY_ALL_ACCESS) == ERROR_SUCCESS)
        RegDeleteKeyA(appDefaults, m_strName.c_str());
}

CapturedRun NineXCopy::Run(const std::string& args) const
{
    return RunCaptured(Quote(m_strExe) + " " + args);
}

// Wine reads these settings when a process starts, so the running one cannot switch itself. It
// writes the setting, runs its own command line again, waits without limit and then takes the
// setting away. The child must test for the marker variable first, or it would start yet another
// run.
int RunAgainWithWineSetting(const char* pszSubkey, const char* pszValue, const char* pszData, const char* pszChildMarker)
{
    char szPath[MAX_PATH];
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string name = szPath;
    std::string appKey = "Software\\Wine\\AppDefaults\\" + name.substr(name.find_last_of('\\') + 1);
    std::string key = *pszSubkey != '\0' ? appKey + "\\" + pszSubkey : appKey;
    {
        CRegKey setting;
        if (setting.Create(HKEY_CURRENT_USER, key.c_str(), KEY_SET_VALUE) != ERROR_SUCCESS)
            return 1;
        RegSetValueExA(setting, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszData),
                       static_cast<DWORD>(strlen(pszData) + 1));
    }
    SetEnvironmentVariableA(pszChildMarker, "1");
    StartOptions options;
    // Names this very file, so the child is the same program however the command line spells it.
    options.pszApplication = szPath;
    options.bInherit = TRUE;
    CHandle process;
    DWORD dwCode = StartProcess(GetCommandLineA(), process, nullptr, options) ? WaitForExit(process, INFINITE) : 1;
    // Any other setting for the program stays: a key goes only once it is empty.
    SHDeleteValueA(HKEY_CURRENT_USER, key.c_str(), pszValue);
    SHDeleteEmptyKeyA(HKEY_CURRENT_USER, key.c_str());
    SHDeleteEmptyKeyA(HKEY_CURRENT_USER, appKey.c_str());
    // A failed wait becomes 1, an ordinary failing exit code.
    return dwCode == ~0u ? 1 : static_cast<int>(dwCode);
}

// In the first process this only starts the second and returns its exit code; the tests run in the
// second. The marker also stops the restart if the second still sees Windows NT.
int RunTestsOnWindows98(int argc, char** argv, ::testing::Environment* pEnvironment)
{
    const char kChildMarker[] = "TRIVALEN_WIN98_CHILD";
    if (IsWindowsNT() && GetEnvironmentVariableA(kChildMarker, nullptr, 0) == 0)
    {
        // Nobody takes the environment over in this process; in the other branch GoogleTest owns
        // and deletes it.
        delete pEnvironment;
        return RunAgainWithWineSetting("", "Version", "win98", kChildMarker);
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (pEnvironment != nullptr)
        ::testing::AddGlobalTestEnvironment(pEnvironment);
    return RUN_ALL_TESTS();
}

// Only Wine's kernel32 exports this function, so on Windows the result is an empty string, which
// callers treat as "not available".
std::string UnixPath(const std::string& path)
{
    typedef char*(CDECL * PFN_UNIX_NAME)(LPCWSTR);
    auto pfnUnixName = reinterpret_cast<PFN_UNIX_NAME>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (pfnUnixName == nullptr)
        return std::string();
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* psz = pfnUnixName(wide);
    std::string unix = psz ? psz : "";
    // Wine allocates the name on the process heap and leaves freeing it to the caller; HeapFree
    // accepts null.
    HeapFree(GetProcessHeap(), 0, psz);
    return unix;
}

bool MakeSymbolicLink(const std::string& target, const std::string& link)
{
    std::string unixTarget = UnixPath(target), unixLink = UnixPath(link);
    if (unixTarget.empty() || unixLink.empty())
        return false;
    // Wine starts Linux programs as well; the link shows up once ln has run.
    RunAndWait("Z:\\bin\\ln -s " + Quote(unixTarget) + " " + Quote(unixLink), 5000);
    for (int i = 0; i < 100 && !Exists(link); ++i)
        Sleep(50);
    DWORD dwAttributes = GetFileAttributesA(link.c_str());
    // A link that shows up as an ordinary folder, without the reparse attribute, counts as
    // failure; one to a file passes either way.
    return dwAttributes != INVALID_FILE_ATTRIBUTES &&
           ((dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY));
}

// Lists a tree as comparable strings: a folder as its path with a backslash, a file as
// path=content. With a.txt holding "x" and an empty folder sub, T gives "T\a.txt=x" and "T\sub\".
std::vector<std::string> Snapshot(const std::string& folder)
{
    std::vector<std::string> items;
    WIN32_FIND_DATAA data;
    CFindFile find;
    if (!find.FindFirst((folder + "\\*").c_str(), &data))
        return items;
    do
    {
        std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            items.push_back(path + "\\");
            for (const std::string& item : Snapshot(path))
                items.push_back(item);
        }
        else
        {
            items.push_back(path + "=" + ReadFile(path));
        }
    } while (find.FindNext(&data));
    // Sorted, so that two snapshots compare equal whatever order the file system lists names in.
    std::sort(items.begin(), items.end());
    return items;
}

// The exit code is not used: success is what pfnDone sees, polled up to 100 times at 50 ms and
// asked once more for the result.
bool RunLinuxShell(const std::string& command, bool (*pfnDone)(const std::string&), const std::string& arg)
{
    RunAndWait("Z:\\bin\\sh -c " + Quote(command), 10000);
    for (int i = 0; i < 100 && !pfnDone(arg); ++i)
        Sleep(50);
    return pfnDone(arg);
}

namespace
{
// The kernel reports the mount table's size as 0, so it is read until it ends.
bool IsMounted(const std::string& mount)
{
    std::string table;
    CHandle file(CreateFileA("Z:\\proc\\mounts", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid())
        return false;
    char buffer[4096];
    DWORD dwRead = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &dwRead, nullptr) && dwRead > 0)
        table.append(buffer, dwRead);
    // The spaces on both sides match the whole mount point, so a longer path that begins or ends
    // the same does not count.
    return table.find(" " + mount + " tmpfs ") != std::string::npos;
}

bool IsNotMounted(const std::string& mount)
{
    return !IsMounted(mount);
}

bool IsMissing(const std::string& path)
{
    return !Exists(path);
}
} // namespace

// Mounts a tmpfs of the given size and links it into Wine's dosdevices folder as a drive. A
// failure is left in m_strProblem for the test to read, not raised here.
ScratchVolume::ScratchVolume(char chDrive, const char* pszSize)
{
    const char* pszPrefix = getenv("WINEPREFIX");
    if (pszPrefix == nullptr)
    {
        m_strProblem = "WINEPREFIX is not set";
        return;
    }
    // Setting bit 0x20 makes an ASCII letter lower case, as dosdevices names need: 'T' (0x54)
    // becomes 't' (0x74). m_strRoot turns it back to "T:".
    char chLower = static_cast<char>(chDrive | 0x20);
    m_strMount = std::string(pszPrefix) + "/scratch-volume-" + chLower;
    m_strDrive = std::string(pszPrefix) + "/dosdevices/" + chLower + ":";
    m_strRoot = std::string(1, static_cast<char>(chLower - 'a' + 'A')) + ":";
    // The first umount clears a mount that an earlier run left. With -n, ln replaces an old drive
    // link instead of making the new one inside the folder it points to.
    if (!RunLinuxShell("umount " + m_strMount + " 2>/dev/null; mkdir -p " + m_strMount + " && mount -t tmpfs -o size=" +
                           pszSize + " tmpfs " + m_strMount + " && ln -sfn " + m_strMount + " " + m_strDrive,
                       IsMounted, m_strMount))
    {
        m_strProblem = "cannot mount a tmpfs at " + m_strMount + " (not root?)";
        return;
    }
    ULARGE_INTEGER total = {};
    // Wine may notice the new drive a little later; total stays 0 until the size query succeeds.
    for (int i = 0; i < 100 && !GetDiskFreeSpaceExA((m_strRoot + "\\").c_str(), nullptr, &total, nullptr); ++i)
        Sleep(50);
    if (total.QuadPart == 0)
        m_strProblem = "drive " + m_strRoot + " does not show the tmpfs";
}

ScratchVolume::~ScratchVolume()
{
    // The drive link goes before the mount behind it. A constructor that failed to mount has set
    // m_strMount too, so what it left half done is cleared as well.
    if (!m_strMount.empty())
        RunLinuxShell("rm -f " + m_strDrive + "; umount " + m_strMount, IsNotMounted, m_strMount);
}

ImmutablePath::ImmutablePath(const std::string& path)
{
    std::string unix = UnixPath(path);
    if (unix.empty() || !Exists(path))
    {
        m_strProblem = "no Linux path for " + path;
        return;
    }
    // The marker lies beside the path, where the flag does not reach, and appears once chattr has set it.
    std::string marker = path + ".immutable";
    if (!RunLinuxShell("chattr +i '" + unix + "' && touch '" + unix + ".immutable'", Exists, marker))
    {
        m_strProblem = "chattr +i failed on " + unix + " (not root, or no such flag on this file system?)";
        return;
    }
    // Set only after the flag is confirmed, so the destructor does nothing for a path that was not
    // made immutable.
    m_strUnix = unix;
    m_strMarker = marker;
}

ImmutablePath::~ImmutablePath()
{
    // The marker is removed only if chattr succeeds, so its absence shows that the flag is off and
    // the path can be deleted again.
    if (!m_strUnix.empty())
        RunLinuxShell("chattr -i '" + m_strUnix + "' && rm -f '" + m_strUnix + ".immutable'", IsMissing, m_strMarker);
}
} // namespace ts

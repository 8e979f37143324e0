#include "tests/support/TestSupport.h"

#include "tests/support/ProcessWindows.h"

#include "engine/PendingRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ts
{
namespace
{
std::atomic<int> g_nFolder{0};

std::string Folder(const std::string& path)
{
    return path.substr(0, path.find_last_of('\\'));
}
} // namespace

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
        m_strPath = std::string(szTemp) + szName;
        RemoveTree(m_strPath);
        if (CreateDirectoryA(m_strPath.c_str(), nullptr))
            break;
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
    if (unixPath.find("/trivalen-") != std::string::npos)
        RunAndWait("Z:\\bin\\rm -rf " + Quote(unixPath), 5000);
}

namespace
{
void RemoveWideTree(const std::wstring& path)
{
    DWORD dwAttributes = GetFileAttributesW(path.c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES)
        return;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        DeleteFileW(path.c_str());
        return;
    }
    if (!(dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        WIN32_FIND_DATAW data;
        HANDLE hFind = FindFirstFileW((path + L"\\*").c_str(), &data);
        if (hFind != INVALID_HANDLE_VALUE)
        {
            do
            {
                std::wstring name = data.cFileName;
                if (name != L"." && name != L"..")
                    RemoveWideTree(path + L"\\" + name);
            } while (FindNextFileW(hFind, &data));
            FindClose(hFind);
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

void WriteFile(const std::string& path, const std::string& data)
{
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE) << path << " error " << GetLastError();
    DWORD dwWritten = 0;
    ::WriteFile(hFile, data.data(), static_cast<DWORD>(data.size()), &dwWritten, nullptr);
    CloseHandle(hFile);
    ASSERT_EQ(dwWritten, data.size());
}

std::string ReadFile(const std::string& path)
{
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return std::string();
    std::string data(GetFileSize(hFile, nullptr), '\0');
    DWORD dwRead = 0;
    if (!data.empty())
        ::ReadFile(hFile, &data[0], static_cast<DWORD>(data.size()), &dwRead, nullptr);
    CloseHandle(hFile);
    data.resize(dwRead);
    return data;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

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
    DWORD n = GetEnvironmentVariableA("TRIVALEN_EXE", szName, MAX_PATH);
    std::string name = n > 0 && n < MAX_PATH ? szName : sizeof(void*) == 8 ? "trivalen64.exe" : "trivalen.exe";
    return Folder(Folder(TestBinFolder())) + "\\" + name;
}

std::string HelperPath(const std::string& name)
{
    return TestBinFolder() + "\\" + name;
}

std::string Quote(const std::string& s)
{
    return "\"" + s + "\"";
}

namespace
{
// The started process's exit code once it ends within the time, else ~0u (it is ended).
DWORD WaitForExitCode(const PROCESS_INFORMATION& pi, DWORD dwTimeoutMs)
{
    CloseHandle(pi.hThread);
    DWORD dwCode = ~0u;
    if (WaitForSingleObject(pi.hProcess, dwTimeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &dwCode);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    return dwCode;
}
} // namespace

DWORD RunAndWait(const std::string& commandLine, DWORD dwTimeoutMs)
{
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::string cmd = commandLine;
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return ~0u;
    return WaitForExitCode(pi, dwTimeoutMs);
}

DWORD RunAndWait(const std::wstring& commandLine, DWORD dwTimeoutMs)
{
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = commandLine;
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return ~0u;
    return WaitForExitCode(pi, dwTimeoutMs);
}

DWORD Trivalen(const std::string& args)
{
    return RunAndWait(Quote(TrivalenExe()) + " " + args);
}

CapturedRun RunCaptured(const std::string& commandLine, bool bHandles)
{
    return RunCaptured(Wide(commandLine), bHandles);
}

CapturedRun RunCaptured(const std::wstring& commandLine, bool bHandles)
{
    TempFolder folder;
    std::string outPath = folder / "out.txt", errPath = folder / "err.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE hOut = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE hErr = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    CapturedRun run = {~0u, "", ""};
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = bHandles ? hOut : nullptr;
    si.hStdError = bHandles ? hErr : nullptr;
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = commandLine;
    if (CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, bHandles, 0, nullptr, nullptr, &si, &pi))
    {
        CloseHandle(pi.hThread);
        if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &run.dwExitCode);
        else
            TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(hOut);
    CloseHandle(hErr);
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

HeldFile::HeldFile(const std::string& path, bool bWindow)
{
    // A holder that gave up at once (seen once under a loaded machine, its cause not left behind) is started
    // again, so that a test meets the sharing violation it was written for.
    for (int nAttempt = 0; nAttempt < 3 && m_hProcess == nullptr; ++nAttempt)
    {
        if (nAttempt > 0)
            Sleep(200);
        Start(path, bWindow);
    }
    if (m_hProcess == nullptr)
        ADD_FAILURE() << "no holder could hold " << path;
}

void HeldFile::Start(const std::string& path, bool bWindow)
{
    static std::atomic<int> nMarker{0};
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    std::string marker = std::string(szTemp) + "holder-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++nMarker) + ".ready";
    DeleteFileA(marker.c_str());
    std::string cmd = Quote(HelperPath("holder.exe")) + " " + Quote(path) + " " + Quote(marker) + (bWindow ? " window" : "");
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return;
    CloseHandle(pi.hThread);
    m_hProcess = pi.hProcess;
    m_dwProcessId = pi.dwProcessId;
    for (int i = 0; i < 400 && !Exists(marker); ++i)
    {
        if (WaitForSingleObject(m_hProcess, 50) == WAIT_OBJECT_0)
            break;
    }
    if (!Exists(marker))
    {
        DWORD dwExit = 0;
        GetExitCodeProcess(m_hProcess, &dwExit);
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
    if (m_hProcess == nullptr)
        return;
    TerminateProcess(m_hProcess, 0);
    WaitForSingleObject(m_hProcess, 10000);
    CloseHandle(m_hProcess);
    m_hProcess = nullptr;
}

HeldLock::HeldLock(LockBlocker blocker)
    : HeldFile(std::string(blocker == lockMutex ? "mutex:" : "event:") + "Global\\" + kPendingListMutex)
{
}

WideFile::WideFile(const std::wstring& path) : m_path(path)
{
    HANDLE hFile = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_bMade = hFile != INVALID_HANDLE_VALUE;
    if (m_bMade)
        CloseHandle(hFile);
}

WideFile::~WideFile()
{
    if (m_bMade)
        DeleteFileW(m_path.c_str());
}

const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

bool ReadValue(HKEY hRoot, const char* pszKey, const char* pszName, std::string& data, DWORD* pType)
{
    HKEY hKey;
    data.clear();
    if (RegOpenKeyExA(hRoot, pszKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return false;
    DWORD dwType = 0, cbData = 0;
    LONG lResult = RegQueryValueExA(hKey, pszName, nullptr, &dwType, nullptr, &cbData);
    if (lResult == ERROR_SUCCESS && cbData > 0)
    {
        data.resize(cbData);
        lResult = RegQueryValueExA(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&data[0]), &cbData);
        data.resize(cbData);
    }
    RegCloseKey(hKey);
    if (pType)
        *pType = dwType;
    return lResult == ERROR_SUCCESS;
}

void WriteValue(HKEY hRoot, const char* pszKey, const char* pszName, DWORD dwType, const std::string& data)
{
    HKEY hKey;
    ASSERT_EQ(RegCreateKeyExA(hRoot, pszKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr), ERROR_SUCCESS);
    RegSetValueExA(hKey, pszName, 0, dwType, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    RegCloseKey(hKey);
}

void DeleteValue(HKEY hRoot, const char* pszKey, const char* pszName)
{
    HKEY hKey;
    if (RegOpenKeyExA(hRoot, pszKey, 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(hKey, pszName);
    RegCloseKey(hKey);
}

void ClearPendingValues()
{
    DeleteValue(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations");
    DeleteValue(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations.Backup");
}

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

std::vector<std::string> SplitMultiSz(const std::string& data)
{
    std::vector<std::string> strings;
    size_t i = 0;
    while (i < data.size())
    {
        size_t nEnd = data.find('\0', i);
        if (nEnd == std::string::npos)
            nEnd = data.size();
        if (nEnd == i && (nEnd + 1 >= data.size() || strings.size() % 2 == 0))
            break;
        strings.push_back(data.substr(i, nEnd - i));
        i = nEnd + 1;
    }
    return strings;
}

bool ReadWideValue(const char* pszName, std::string& data, DWORD* pType)
{
    HKEY hKey;
    data.clear();
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return false;
    std::wstring name = Wide(pszName);
    DWORD dwType = 0, cbData = 0;
    LONG lResult = RegQueryValueExW(hKey, name.c_str(), nullptr, &dwType, nullptr, &cbData);
    if (lResult == ERROR_SUCCESS && cbData > 0)
    {
        data.resize(cbData);
        lResult = RegQueryValueExW(hKey, name.c_str(), nullptr, &dwType, reinterpret_cast<BYTE*>(&data[0]), &cbData);
        data.resize(cbData);
    }
    RegCloseKey(hKey);
    if (pType)
        *pType = dwType;
    return lResult == ERROR_SUCCESS;
}

void WriteWideValue(const char* pszName, DWORD dwType, const std::string& data)
{
    HKEY hKey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(hKey, Wide(pszName).c_str(), 0, dwType, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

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

std::wstring Wide(const std::string& ansi)
{
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], n);
    return wide;
}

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

DWORD RegisterMeanwhile(const std::string& folder, int nCount, const std::function<void()>& meanwhile)
{
    std::string marker = folder + "\\registering";
    DeleteFileA(marker.c_str());
    std::string cmd = Quote(HelperPath("registrar.exe")) + " " + Quote(folder) + " " + std::to_string(nCount) + " " +
                      Quote(marker);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return ~0u;
    CloseHandle(pi.hThread);
    while (!Exists(marker) && WaitForSingleObject(pi.hProcess, 10) == WAIT_TIMEOUT)
        ;
    meanwhile();
    DWORD dwExit = ~0u;
    if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0 || !GetExitCodeProcess(pi.hProcess, &dwExit) ||
        dwExit < 100)
        dwExit = ~0u;
    else
        dwExit -= 100;
    CloseHandle(pi.hProcess);
    DeleteFileA(marker.c_str());
    return dwExit;
}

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

std::vector<Operation> TakeOperations(CEntryArray& entries)
{
    std::vector<Operation> ops;
    for (const CFileEntry* pEntry : entries)
        ops.push_back({pEntry->m_strSource, pEntry->m_strTarget, pEntry->m_nAction, pEntry->m_dwKeptError});
    FreeEntries(entries);
    return ops;
}

std::wstring Utf16(const char* pszUtf8)
{
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(wide.size() - 1);
    return wide;
}

std::string Ansi(const char* pszUtf8)
{
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, &wide[0], static_cast<int>(wide.size()));
    std::string ansi(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &ansi[0], static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.resize(ansi.size() - 1);
    return ansi;
}

NineXCopy::NineXCopy(const TempFolder& folder)
    : m_strName("trivalen98-" + std::to_string(GetCurrentProcessId()) + ".exe"), m_strExe(folder / m_strName)
{
    CopyFileA(TrivalenExe().c_str(), m_strExe.c_str(), FALSE);
    WriteValue(HKEY_CURRENT_USER, ("Software\\Wine\\AppDefaults\\" + m_strName).c_str(), "Version", REG_SZ,
               std::string("win98", 6));
}

NineXCopy::~NineXCopy()
{
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults", 0, KEY_ALL_ACCESS, &hKey) == ERROR_SUCCESS)
    {
        RegDeleteKeyA(hKey, m_strName.c_str());
        RegCloseKey(hKey);
    }
}

CapturedRun NineXCopy::Run(const std::string& args) const
{
    return RunCaptured(Quote(m_strExe) + " " + args);
}

int RunAgainAsWindows98(const char* pszChildMarker)
{
    char szPath[MAX_PATH];
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string name = szPath;
    std::string key = "Software\\Wine\\AppDefaults\\" + name.substr(name.find_last_of('\\') + 1);
    HKEY hKey;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) !=
        ERROR_SUCCESS)
        return 1;
    RegSetValueExA(hKey, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"), sizeof("win98"));
    RegCloseKey(hKey);

    SetEnvironmentVariableA(pszChildMarker, "1");
    std::string commandLine = GetCommandLineA();
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(szPath, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 1;
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD dwCode = 1;
    GetExitCodeProcess(pi.hProcess, &dwCode);
    CloseHandle(pi.hProcess);
    return static_cast<int>(dwCode);
}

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
    return dwAttributes != INVALID_FILE_ATTRIBUTES &&
           ((dwAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY));
}

std::vector<std::string> Snapshot(const std::string& folder)
{
    std::vector<std::string> items;
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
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
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    std::sort(items.begin(), items.end());
    return items;
}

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
    HANDLE hFile = CreateFileA("Z:\\proc\\mounts", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    char buffer[4096];
    DWORD dwRead = 0;
    while (::ReadFile(hFile, buffer, sizeof(buffer), &dwRead, nullptr) && dwRead > 0)
        table.append(buffer, dwRead);
    CloseHandle(hFile);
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

ScratchVolume::ScratchVolume(char chDrive, const char* pszSize)
{
    const char* pszPrefix = getenv("WINEPREFIX");
    if (pszPrefix == nullptr)
    {
        m_strProblem = "WINEPREFIX is not set";
        return;
    }
    char chLower = static_cast<char>(chDrive | 0x20);
    m_strMount = std::string(pszPrefix) + "/scratch-volume-" + chLower;
    m_strDrive = std::string(pszPrefix) + "/dosdevices/" + chLower + ":";
    m_strRoot = std::string(1, static_cast<char>(chLower - 'a' + 'A')) + ":";
    if (!RunLinuxShell("umount " + m_strMount + " 2>/dev/null; mkdir -p " + m_strMount + " && mount -t tmpfs -o size=" +
                           pszSize + " tmpfs " + m_strMount + " && ln -sfn " + m_strMount + " " + m_strDrive,
                       IsMounted, m_strMount))
    {
        m_strProblem = "cannot mount a tmpfs at " + m_strMount + " (not root?)";
        return;
    }
    ULARGE_INTEGER total = {};
    for (int i = 0; i < 100 && !GetDiskFreeSpaceExA((m_strRoot + "\\").c_str(), nullptr, &total, nullptr); ++i)
        Sleep(50);
    if (total.QuadPart == 0)
        m_strProblem = "drive " + m_strRoot + " does not show the tmpfs";
}

ScratchVolume::~ScratchVolume()
{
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
    m_strUnix = unix;
    m_strMarker = marker;
}

ImmutablePath::~ImmutablePath()
{
    if (!m_strUnix.empty())
        RunLinuxShell("chattr -i '" + m_strUnix + "' && rm -f '" + m_strUnix + ".immutable'", IsMissing, m_strMarker);
}
} // namespace ts

#pragma once

// Fixtures for tests on the real platform: temporary folders in the prefix, the pending list in the
// prefix's registry, helper processes that hold files, and trivalen.exe itself.
#include "engine/FileEntry.h"
#include "framework/Handle.h"

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace testing
{
class Environment;
}

namespace ts
{
// A fresh folder under the prefix's temporary folder, removed with everything in it afterwards.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_strPath; }
    std::string operator/(const std::string& name) const { return m_strPath + "\\" + name; }

private:
    std::string m_strPath;
};

void RemoveTree(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeFolder(const std::string& path);

// Folder of the test programs and helpers, and the executable under test in the build tree: trivalen.exe, or
// the one that the environment variable TRIVALEN_EXE names.
std::string TestBinFolder();
std::string TrivalenExe();
std::string HelperPath(const std::string& name);

// How StartProcess starts a program, where not as a plain command line: the executable named apart, the
// inheritable handles inherited, creation flags, and with bStdHandles the standard output and error handles it
// gets (null for none; a handle given must be inherited).
struct StartOptions
{
    const char* pszApplication = nullptr;
    BOOL bInherit = FALSE;
    DWORD dwFlags = 0;
    bool bStdHandles = false;
    HANDLE hOutput = nullptr;
    HANDLE hError = nullptr;
};
// The one launcher of the tests' other programs: starts a command line, its process handle owned by process;
// false when it did not start.
bool StartProcess(const std::string& commandLine, CHandle& process, DWORD* pdwProcessId = nullptr,
                  const StartOptions& options = StartOptions());
bool StartProcess(const std::wstring& commandLine, CHandle& process, DWORD* pdwProcessId = nullptr,
                  const StartOptions& options = StartOptions());
// The process's exit code once it ends; ~0u, and the process ended, when the time runs out first.
DWORD WaitForExit(HANDLE hProcess, DWORD dwTimeoutMs);
// Starts a command line and waits for its exit code; ~0u on a time-out or a failed start.
DWORD RunAndWait(const std::string& commandLine, DWORD dwTimeoutMs = 60000);
// The same with a UTF-16 command line, as a shell of any code page starts a program.
DWORD RunAndWait(const std::wstring& commandLine, DWORD dwTimeoutMs = 60000);
std::string Quote(const std::string& s);
// Runs the executable under test with the arguments and waits for its exit code.
DWORD Trivalen(const std::string& args);
// What a run left for its caller: the exit code and the bytes it wrote to its standard output and error.
struct CapturedRun
{
    DWORD dwExitCode;
    std::string out;
    std::string err;
};
// Runs a command line with its standard output and error going to files; with bHandles false the program is given no
// standard handles at all, as one started from Explorer.
CapturedRun RunCaptured(const std::string& commandLine, bool bHandles = true);
// The same with a UTF-16 command line.
CapturedRun RunCaptured(const std::wstring& commandLine, bool bHandles = true);
// The same for the executable under test with these arguments.
CapturedRun TrivalenCaptured(const std::string& args, bool bHandles = true);
// The path as the pending list spells it.
std::string Nt(const std::string& path);
// The system's text for an error code, without its line breaks.
std::string SystemErrorText(DWORD dwError);
// The Linux path of a path in the prefix; empty where it has none.
std::string UnixPath(const std::string& path);

// A fresh path in the temporary folder for the file by which a helper says that it is ready; no file is there.
std::string NewMarkerPath(const char* pszPrefix);

// A helper process that holds a file open without sharing; ended when the object goes.
class HeldFile
{
public:
    explicit HeldFile(const std::string& path, bool bWindow = false);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool IsHeld() const { return m_process.IsValid(); }
    DWORD ProcessId() const { return m_dwProcessId; }
    void Release();

private:
    void Start(const std::string& path, bool bWindow);

    CHandle m_process;
    DWORD m_dwProcessId = 0;
};

// A helper process in the way of the program's lock: it holds the pending list's mutex (lockMutex), or has taken
// its name for an event (lockEvent), which no mutex can then have. Ended when the object goes.
enum LockBlocker
{
    lockMutex,
    lockEvent,
};
class HeldLock : public HeldFile
{
public:
    explicit HeldLock(LockBlocker blocker);
};

// An empty file of a UTF-16 name, made at once and removed when the object goes.
class WideFile
{
public:
    explicit WideFile(const std::wstring& path);
    ~WideFile();
    WideFile(const WideFile&) = delete;
    WideFile& operator=(const WideFile&) = delete;
    bool IsMade() const { return m_bMade; }

private:
    std::wstring m_path;
    bool m_bMade = false;
};

// The Session Manager's pending values, as raw bytes.
extern const char kSessionManager[];
bool ReadValue(HKEY hRoot, const char* pszKey, const char* pszName, std::string& data, DWORD* pType = nullptr);
void WriteValue(HKEY hRoot, const char* pszKey, const char* pszName, DWORD dwType, const std::string& data);
void DeleteValue(HKEY hRoot, const char* pszKey, const char* pszName);
void ClearPendingValues();
std::string MultiSz(const std::vector<std::string>& strings);
std::vector<std::string> SplitMultiSz(const std::string& data);
std::vector<std::string> ReadPendingPairs();
// Sets PendingFileRenameOperations to these strings, as REG_MULTI_SZ in the ANSI code page.
void WritePendingPairs(const std::vector<std::string>& strings);

// The pending value through the wide registry functions, as raw bytes of its UTF-16 strings: what the system
// itself reads, also where the ANSI code page cannot spell a path.
bool ReadWideValue(const char* pszName, std::string& data, DWORD* pType = nullptr);
void WriteWideValue(const char* pszName, DWORD dwType, const std::string& data);
std::string WideMultiSz(std::initializer_list<std::wstring> strings);
std::wstring Wide(const std::string& ansi);
// The bytes of the UTF-16 form of ANSI bytes (zeros included), as the system reads a REG_BINARY pending list.
std::string Utf16(const std::string& ansi);
// The ANSI form of a text, with the code page's stand-in for what it cannot spell, as the program shows it.
std::string Narrow(const std::wstring& wide);

// Runs the helper that registers the deletes of <folder>\r<i>.txt, i from 0 to nCount - 1, with MoveFileEx, as
// another program would, and calls meanwhile once it has begun. Its exit code: the number that failed, or another
// ~0u when Wine ended it before its end (a write to the server broken off, as when another test reads every
// process's memory meanwhile).
DWORD RegisterMeanwhile(const std::string& folder, int nCount, const std::function<void()>& meanwhile);
// The pairs it registers, as ReadPendingPairs gives them.
std::vector<std::string> RegisteredPairs(const std::string& folder, int nCount);

// Message boxes of a process: found by class and owner process, read, and answered with a button id.
HWND FindMessageBox(DWORD dwProcessId, DWORD dwTimeoutMs = 10000);
std::string GetMessageBoxText(HWND hBox);
void PressButton(HWND hBox, int nId);

// What an entry asks for, compared as a whole in tests; dwKept is why it is only shown (m_dwKeptError).
struct Operation
{
    std::string source;
    std::string target;
    int action;
    DWORD dwKept = 0;
};
bool operator==(const Operation& a, const Operation& b);
std::ostream& operator<<(std::ostream& os, const Operation& op);
// The operations of the entries, which are freed.
std::vector<Operation> TakeOperations(CEntryArray& entries);

// A text of this UTF-8 source file in the ANSI code page, as the program's strings are.
std::string Ansi(const char* pszUtf8);
// The same text in UTF-16.
std::wstring Utf16(const char* pszUtf8);

// Wine reads a program's settings under HKCU\Software\Wine\AppDefaults\<exe name> when it starts: sets the value
// there (in the subkey, where not empty), runs this program again with the same command line and the marker set
// in its environment, removes the setting and returns the second run's exit code.
int RunAgainWithWineSetting(const char* pszSubkey, const char* pszValue, const char* pszData, const char* pszChildMarker);
// The main of a test program whose tests run on the 9x line: on the NT line it runs itself again with Windows 98
// as the version that Wine reports and returns that run's exit code; on the 9x line it runs the tests, with the
// environment (which it takes over) where one is given.
int RunTestsOnWindows98(int argc, char** argv, ::testing::Environment* pEnvironment = nullptr);
// A copy of the executable under test in the folder that Wine runs on the 9x line (registered the same way), so
// that the other tests still see the NT line; the registration goes with the object.
class NineXCopy
{
public:
    explicit NineXCopy(const TempFolder& folder);
    ~NineXCopy();
    NineXCopy(const NineXCopy&) = delete;
    NineXCopy& operator=(const NineXCopy&) = delete;
    const std::string& Path() const { return m_strExe; }
    CapturedRun Run(const std::string& args) const;

private:
    std::string m_strName, m_strExe;
};

// A Unix symbolic link inside the prefix's drive. Windows programs see one to a folder as a reparse point, one to
// a file as a plain file.
bool MakeSymbolicLink(const std::string& target, const std::string& link);

// Every path below a folder, sorted, folders ending in a backslash and files followed by "=" and their data.
std::vector<std::string> Snapshot(const std::string& folder);

// Runs a command of the Linux shell, which Wine starts without waiting for it, and waits up to five seconds for
// bDone to hold.
bool RunLinuxShell(const std::string& command, bool (*pfnDone)(const std::string&), const std::string& arg);

// A second volume of the given size behind a drive letter: a tmpfs mounted for the test, and removed afterwards.
// Mounting needs root, as in CI. Wine's services, started before the drive was, name no volume for it.
class ScratchVolume
{
public:
    ScratchVolume(char chDrive, const char* pszSize);
    ~ScratchVolume();
    ScratchVolume(const ScratchVolume&) = delete;
    ScratchVolume& operator=(const ScratchVolume&) = delete;

    // Empty when the volume is ready.
    const std::string& Problem() const { return m_strProblem; }
    // "T:" for drive T.
    const std::string& Root() const { return m_strRoot; }

private:
    std::string m_strMount, m_strDrive, m_strRoot, m_strProblem;
};

// A file or folder that no one may change while the object lives, root included (Linux's immutable flag; needs
// root and a file system that has the flag).
class ImmutablePath
{
public:
    explicit ImmutablePath(const std::string& path);
    ~ImmutablePath();
    ImmutablePath(const ImmutablePath&) = delete;
    ImmutablePath& operator=(const ImmutablePath&) = delete;

    // Empty when the flag is set.
    const std::string& Problem() const { return m_strProblem; }

private:
    std::string m_strUnix, m_strMarker, m_strProblem;
};
} // namespace ts

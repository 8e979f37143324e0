#include "process/UseFinder.h"

#include "engine/FileIdentity.h"
#include "engine/SystemInfo.h"
#include "framework/Handle.h"
#include "framework/Resources.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"
#include "process/HandleScan.h"
#include "resource.h"

#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

namespace
{
const DWORD kMaxEntries = 1024;
// As the system opens a process's current folder: a handle that may only pass through it.
const ACCESS_MASK kCurrentFolderAccess = FILE_TRAVERSE | SYNCHRONIZE;

// Enables SeDebugPrivilege while it lives, where the token holds it, so that the services and the processes
// of other users can be examined too; then leaves the token as it was.
class CDebugPrivilege
{
public:
    CDebugPrivilege()
    {
        HANDLE hToken = nullptr;
        if (!IsWindowsNT() || !OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &hToken))
            return;
        m_token.Attach(hToken);
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        DWORD cb = 0;
        // A token without the privilege answers ERROR_NOT_ALL_ASSIGNED and reports no earlier state.
        m_bChanged = LookupPrivilegeValueA(nullptr, SE_DEBUG_NAME, &privileges.Privileges[0].Luid) &&
                     AdjustTokenPrivileges(m_token, FALSE, &privileges, sizeof(m_previous), &m_previous, &cb) &&
                     m_previous.PrivilegeCount > 0;
    }
    ~CDebugPrivilege()
    {
        if (m_bChanged)
            AdjustTokenPrivileges(m_token, FALSE, &m_previous, 0, nullptr, nullptr);
    }
    CDebugPrivilege(const CDebugPrivilege&) = delete;
    CDebugPrivilege& operator=(const CDebugPrivilege&) = delete;

private:
    CHandle m_token;
    TOKEN_PRIVILEGES m_previous = {};
    BOOL m_bChanged = FALSE;
};

// Module paths are compared as they are spelt, in the ANSI code page: a folder by its path without the last
// backslash.
std::string ModuleKey(const std::string& path)
{
    std::string key = FoldCaseMultiByte(path.c_str());
    if (key.size() > 1 && key.back() == '\\' && FindLastCharMultiByte(key.c_str(), '\\') == &key.back())
        key.pop_back();
    return key;
}

int KindOf(const CHandleMatch& match, const std::string& path)
{
    // Where the handle is not known to be a plain file it is taken for the current folder, so that freeing never
    // closes one.
    if (match.dwAccess == kCurrentFolderAccess && !IsExistingFile(path.c_str()))
        return useCurrentFolder;
    return useOpen;
}
} // namespace

BOOL CUseFinder::CanListHandles() const
{
    return CHandleScan::IsAvailable();
}

void CUseFinder::Find(const std::vector<CUseTarget>& targets, DWORD dwOnlyProcess, BOOL bModules)
{
    m_uses.clear();
    m_nDenied = 0;
    m_nSkipped = 0;
    if (targets.empty())
        return;
    CDebugPrivilege privilege;
    std::vector<DWORD> denied;
    if (bModules && CanListModules())
        FindModules(targets, dwOnlyProcess, denied);
    if (CanListHandles())
        FindHandles(targets, dwOnlyProcess, denied);
    std::sort(denied.begin(), denied.end());
    m_nDenied = static_cast<int>(std::unique(denied.begin(), denied.end()) - denied.begin());
}

void CUseFinder::FindModules(const std::vector<CUseTarget>& targets, DWORD dwOnlyProcess, std::vector<DWORD>& denied)
{
    CPathIndex<std::string> index;
    for (size_t i = 0; i < targets.size(); ++i)
        index.Add(ModuleKey(targets[i].strPath), i, targets[i].bFolder != FALSE);
    DWORD ids[kMaxEntries];
    DWORD cbNeeded = 0;
    if (!CPsapi::EnumProcesses(ids, sizeof(ids), &cbNeeded))
        return;
    DWORD nCount = (cbNeeded < sizeof(ids) ? cbNeeded : sizeof(ids)) / sizeof(DWORD);
    for (DWORD i = 0; i < nCount; ++i)
    {
        if (dwOnlyProcess == 0 || ids[i] == dwOnlyProcess)
            CheckProcess(ids[i], index, targets.size(), denied);
    }
}

void CUseFinder::CheckProcess(DWORD dwProcessId, const CPathIndex<std::string>& index, size_t nTargets,
                              std::vector<DWORD>& denied)
{
    CHandle process(SystemCalls().pfnOpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, dwProcessId));
    // The idle process and processes that have just ended answer otherwise: they are no refusal.
    if (!process.IsValid() && GetLastError() == ERROR_ACCESS_DENIED)
        denied.push_back(dwProcessId);
    HMODULE modules[kMaxEntries];
    DWORD cbNeeded = 0;
    if (!process.IsValid() || !CPsapi::EnumAllProcessModules(process, modules, sizeof(modules), &cbNeeded))
        return;
    DWORD nCount = (cbNeeded < sizeof(modules) ? cbNeeded : sizeof(modules)) / sizeof(HMODULE);
    std::wstring widePath;
    // Module 0 is read first; its path is kept for the rows, whichever of the modules matched.
    std::string image;
    std::vector<bool> found(nTargets);
    size_t nFound = 0;
    for (DWORD i = 0; i < nCount && nFound < nTargets; ++i)
    {
        if (!CPsapi::GetModuleFileNameEx(process, modules[i], widePath))
            continue;
        std::string path = NameFromWide(widePath);
        if (i == 0)
            image = path;
        index.Match(ModuleKey(path), [&](size_t nTarget) {
            if (found[nTarget])
                return;
            found[nTarget] = true;
            ++nFound;
            m_uses.push_back({nTarget, dwProcessId, useLoaded, image, path, widePath, modules[0], {}});
        });
    }
}

void CUseFinder::FindHandles(const std::vector<CUseTarget>& targets, DWORD dwOnlyProcess, std::vector<DWORD>& denied)
{
    CWidePathIndex index;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const CUseTarget& target = targets[i];
        BOOL bExact = !target.wstrExact.empty();
        std::wstring key = bExact ? CHandleScan::MakeKey(target.wstrExact) : CHandleScan::MakeKey(target.strPath);
        if (!key.empty())
            index.Add(key, i, target.bFolder && !bExact);
    }
    CHandleScan scan;
    scan.Run(index, dwOnlyProcess);
    denied.insert(denied.end(), scan.m_denied.begin(), scan.m_denied.end());
    m_nSkipped = scan.m_nSkipped;
    if (scan.m_matches.empty())
        return;
    std::unordered_map<DWORD, std::string> names = ReadProcessNames();
    // One use for each process, target, kind and path, with every handle it has of that path.
    std::map<std::tuple<size_t, DWORD, int, std::wstring>, size_t> known;
    for (const CHandleMatch& match : scan.m_matches)
    {
        std::string path = NameFromWide(match.name);
        int nKind = KindOf(match, path);
        auto key = std::make_tuple(match.nTarget, match.dwProcessId, nKind, match.name);
        auto it = known.find(key);
        if (it == known.end())
        {
            it = known.emplace(key, m_uses.size()).first;
            m_uses.push_back({match.nTarget, match.dwProcessId, nKind, names[match.dwProcessId], path, match.name,
                              nullptr, {}});
        }
        m_uses[it->second].handles.push_back(match.uHandle);
    }
}

std::string FormatProcessList(const std::vector<std::pair<std::string, DWORD>>& programs)
{
    std::string separator = LoadStdString(IDS_HOLDER_SEPARATOR);
    std::vector<DWORD> shown;
    std::string text;
    for (const auto& program : programs)
    {
        if (std::find(shown.begin(), shown.end(), program.second) != shown.end())
            continue;
        shown.push_back(program.second);
        text += (text.empty() ? "" : separator) +
                FormatString("%s (%lu)", PathFindFileNameA(program.first.c_str()), program.second);
    }
    return text;
}

std::string FormatHolders(const std::vector<CFileUse>& uses)
{
    std::vector<std::pair<std::string, DWORD>> programs;
    for (const CFileUse& use : uses)
        programs.emplace_back(use.strImagePath, use.dwProcessId);
    return FormatProcessList(programs);
}

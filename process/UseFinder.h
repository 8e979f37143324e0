#pragma once

#include "process/PathIndex.h"
#include "process/Psapi.h"

#include <windows.h>

#include <string>
#include <vector>

// How a process uses a file or folder, and so what ending it or freeing the file does.
enum UseKind
{
    useLoaded = 0,
    useOpen = 1,
    useCurrentFolder = 2,
};

// What is looked for: a file, or a folder with everything inside it.
struct CUseTarget
{
    std::string strPath;
    BOOL bFolder;
    // Where set, the path that open handles must name exactly, as the system spells it (a name that the ANSI
    // code page cannot spell); strPath is then only for the loaded modules.
    std::wstring wstrExact;
};

// One process's use of one target.
struct CFileUse
{
    size_t nTarget;
    DWORD dwProcessId;
    int nKind;
    // The executable: loaded, the full path of module 0; else its name.
    std::string strImagePath;
    // What the process uses: the module, the open file or folder, its current folder.
    std::string strPath;
    std::wstring wstrPath;
    // Loaded: module 0, the base address of the executable.
    HMODULE hModuleBase;
    // Open: the process's handles of strPath.
    std::vector<ULONG_PTR> handles;
};

// Finds the processes that have files or folders loaded, open or as their current folder.
class CUseFinder
{
public:
    CUseFinder() = default;
    CUseFinder(const CUseFinder&) = delete;
    CUseFinder& operator=(const CUseFinder&) = delete;

    BOOL CanListModules() const { return CPsapi::IsLoaded(); }
    BOOL CanListHandles() const;

    // Uses of the targets, the loaded ones first, in the order of the system's process list; with dwOnlyProcess
    // not 0 only that process's, with bModules FALSE no loaded ones.
    void Find(const std::vector<CUseTarget>& targets, DWORD dwOnlyProcess = 0, BOOL bModules = TRUE);

    std::vector<CFileUse> m_uses;
    // Processes that refused to be examined, each counted once.
    int m_nDenied = 0;
    // Handles whose name did not come in time.
    int m_nSkipped = 0;

private:
    void FindModules(const std::vector<CUseTarget>& targets, DWORD dwOnlyProcess, std::vector<DWORD>& denied);
    void CheckProcess(DWORD dwProcessId, const CPathIndex<std::string>& index, size_t nTargets,
                      std::vector<DWORD>& denied);
    void FindHandles(const std::vector<CUseTarget>& targets, DWORD dwOnlyProcess, std::vector<DWORD>& denied);

    CPsapi m_psapi;
};

// Programs as the user reads them: "name (id)" of each process once, in the order given, joined by the
// language's separator; names may be full paths.
std::string FormatProcessList(const std::vector<std::pair<std::string, DWORD>>& programs);
std::string FormatHolders(const std::vector<CFileUse>& uses);

#pragma once

#include "framework/ListCtrl.h"
#include "process/Psapi.h"

// The processes that have one file loaded, with the means to end them.
class CProcessListCtrl : public CListCtrl
{
public:
    CProcessListCtrl() = default;
    ~CProcessListCtrl() override = default;

    void InitList();
    int AddProcess(const char* pszImagePath, DWORD dwProcessId, HMODULE hModuleBase);
    void SetItemWarning(int nItem, BOOL bWarning);
    void EndProcess(int nItem);
    void EndSelectedProcesses();
    void FindProcesses(const char* pszPath);
    void CheckProcess(DWORD dwProcessId, const char* pszPath);

    typedef BOOL(WINAPI* PFN_TERMINATE_PROCESS)(HANDLE hProcess, UINT uExitCode);
    // Calls this in place of TerminateProcess (null: TerminateProcess again); a refusal to end a process
    // cannot be had otherwise where the tests run, as root under Wine.
    static void SetTerminateProcessForTest(PFN_TERMINATE_PROCESS pfnTerminate);

    CPsapi m_psapi;

protected:
    std::string GetNotice() const override;

private:
    DWORD GetProcessId(int nItem) const;
    void Deselect(int nItem);
};

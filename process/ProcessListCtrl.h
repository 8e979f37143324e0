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

    CPsapi m_psapi;

protected:
    std::string GetNotice() const override;

private:
    DWORD GetProcessId(int nItem) const;
    void Deselect(int nItem);
};
